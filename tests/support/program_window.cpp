// SPDX-License-Identifier: MIT
// The program's own window inside a test or bench process, brought up once the way the program
// starts, on a private Xvfb with Mesa's software renderer, and the toolkit's events pumped by hand.
#include "program_window.h"

#include <cstdlib>

#include <GL/freeglut.h>

#include "app/state.h"
#include "app/toolkit.h"
#include "clock.h"
#include "render/gl_setup.h"
#include "xvfb.h"

int openProgramWindow(const char* title, const std::vector<std::string>& serverOptions, std::string* display,
                      std::string* error)
{
    *display = startPrivateXvfb(error, serverOptions);
    if (display->empty()) {
        return 0;
    }
    setenv("DISPLAY", display->c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The toolkit keeps argv for the life of the process.
    static std::string name;
    static char* argv[] = {nullptr, nullptr};
    name = title;
    argv[0] = name.data();
    initSharedMem();
    const int window = initGLUT(1, argv);
    initGL();
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    return window;
}

bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs, const char* file, int line)
{
    return waitUntil(
        [&] {
            glutMainLoopEvent();
            return done();
        },
        timeoutMs, 0, file, line);
}

void pumpEvents(int milliseconds)
{
    // A pause, not a deadline: it is not recorded among the waits.
    pumpEventsUntil([] { return false; }, milliseconds, nullptr, 0);
}

bool resizeWindow(int width, int height)
{
    const auto windowSized = [&] {
        return glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height;
    };
    // The toolkit reports no reshape for a size the window already has; the callback is given
    // it here, as a test may have changed the viewport alone.
    if (windowSized()) {
        reshapeCB(width, height);
        return true;
    }
    // The reshape callback has run once the viewport is the new size.
    glutReshapeWindow(width, height);
    return pumpEventsUntil(
        [&] {
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            return viewport[2] == width && viewport[3] == height && windowSized();
        },
        5000);
}
