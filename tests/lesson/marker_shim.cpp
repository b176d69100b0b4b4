// SPDX-License-Identifier: MIT
// Preloaded beside apitrace's own library when the lesson's call table is recorded: it marks in
// the trace where each frame (the program's display callback) begins and ends, and which calls
// the toolkit and GLU make on the program's behalf (the teapot, each glyph, the swap, the 2-D
// projection, an exercise answer's disc), and which of the two made them, as GL string markers apitrace records. It
// also notes each swap in TEAPOT_TRACE, so the recorder can wait for frames, and makes no GL call of its own besides
// the markers and one glGetIntegerv before the first frame, for the window's stencil bit-planes. With
// TEAPOT_CRASH_AT_EXIT set, the program it is loaded into crashes as it exits, for the test that a recording of a
// program that does not end well is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

#include <GL/glut.h>
#include <GL/glx.h>

#include "toolkit_name.h"
#include "trace_line.h"

namespace {

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// glStringMarkerGREMEDY: apitrace offers it whatever the driver, and records its text.
void mark(const std::string& text)
{
    using Marker = void (*)(GLsizei, const void*);
    static const auto marker =
        reinterpret_cast<Marker>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glStringMarkerGREMEDY")));
    if (marker != nullptr) {
        marker(static_cast<GLsizei>(text.size()), text.c_str());
    }
}

std::string number(double value)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%g", value);
    return length > 0 ? text : "?";
}

void (*programDisplay)() = nullptr;

__attribute__((constructor)) void crashAtExitWhenAsked()
{
    if (std::getenv("TEAPOT_CRASH_AT_EXIT") != nullptr) {
        static_cast<void>(std::atexit([] { std::abort(); }));
    }
}

void markedDisplay()
{
    static bool named = false;
    if (!named) {
        mark("toolkit " + toolkitName());
        // The window's own stencil bit-planes, which a replay of the trace does not keep (it
        // draws into a window of its own choosing).
        GLint stencilBits = -1;
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        mark("stencil bits " + std::to_string(stencilBits));
        named = true;
    }
    mark("begin displayCB");
    programDisplay();
    mark("end displayCB");
}

} // namespace

extern "C" {

void glutDisplayFunc(void (*callback)())
{
    static auto next = real<void (*)(void (*)())>("glutDisplayFunc");
    programDisplay = callback;
    next(callback == nullptr ? nullptr : markedDisplay);
}

void glutSolidTeapot(GLdouble size)
{
    static auto next = real<void (*)(GLdouble)>("glutSolidTeapot");
    const std::string call = "glutSolidTeapot(" + number(size) + ")";
    mark("begin toolkit " + call);
    next(size);
    mark("end " + call);
}

void glutBitmapCharacter(void* font, int character)
{
    static auto next = real<void (*)(void*, int)>("glutBitmapCharacter");
    const std::string call = "glutBitmapCharacter(" + std::to_string(character) + ")";
    mark("begin toolkit " + call);
    next(font, character);
    mark("end " + call);
}

void glutSwapBuffers()
{
    static auto next = real<void (*)()>("glutSwapBuffers");
    mark("begin toolkit glutSwapBuffers()");
    next();
    mark("end glutSwapBuffers()");
    traceEvent("swap", 0);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)
{
    static auto next = real<void (*)(GLdouble, GLdouble, GLdouble, GLdouble)>("gluOrtho2D");
    const std::string call =
        "gluOrtho2D(" + number(left) + ", " + number(right) + ", " + number(bottom) + ", " + number(top) + ")";
    mark("begin GLU " + call);
    next(left, right, bottom, top);
    mark("end " + call);
}

// GLU's disc, which an exercise's answer draws: its rings of triangles folded into one row.
void gluDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops)
{
    static auto next = real<void (*)(GLUquadric*, GLdouble, GLdouble, GLint, GLint)>("gluDisk");
    const std::string call = "gluDisk(quadric, " + number(inner) + ", " + number(outer) + ", " +
                             std::to_string(slices) + ", " + std::to_string(loops) + ")";
    mark("begin GLU " + call);
    next(quadric, inner, outer, slices, loops);
    mark("end " + call);
}

} // extern "C"
