// SPDX-License-Identifier: MIT
// The toolkit calls the program makes in a test process, seen on their way (the test binary
// links with --wrap for them): the display modes it asks for, and a hook after each teapot
// drawn, where a test can change what the next pass meets.
#include "toolkit_calls.h"

#include <GL/freeglut.h>

namespace {

std::vector<unsigned int>& modes()
{
    static std::vector<unsigned int> asked;
    return asked;
}

std::function<void(int)>& teapotHook()
{
    static std::function<void(int)> hook;
    return hook;
}

int teapotsThisFrame = 0;

} // namespace

const std::vector<unsigned int>& displayModesAsked() { return modes(); }

void afterEachTeapot(std::function<void(int teapot)> hook) { teapotHook() = std::move(hook); }

extern "C" {

void __real_glutInitDisplayMode(unsigned int mode);
void __wrap_glutInitDisplayMode(unsigned int mode)
{
    modes().push_back(mode);
    __real_glutInitDisplayMode(mode);
}

void __real_glutSolidTeapot(GLdouble size);
void __wrap_glutSolidTeapot(GLdouble size)
{
    __real_glutSolidTeapot(size);
    if (teapotHook()) {
        teapotHook()(teapotsThisFrame);
    }
    ++teapotsThisFrame;
}

// Every frame begins with its clear of the colour buffer (among the others): the count of
// teapots starts again. A test's own clear of the stencil alone does not count.
void __real_glClear(GLbitfield mask);
void __wrap_glClear(GLbitfield mask)
{
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        teapotsThisFrame = 0;
    }
    __real_glClear(mask);
}

} // extern "C"
