// SPDX-License-Identifier: MIT
// Toolkit set-up: the window, its display mode and the wiring of every callback, in one place.
#include "app/toolkit.h"

#include "app/keyboard.h"
#include "app/mouse.h"
#include "app/state.h"
#include "app/timer.h"
#include "gl_includes.h"
#include "render/frame.h"
#include "render/gl_setup.h"

bool initSharedMem()
{
    mouseLeftDown = false;
    mouseRightDown = false;
    return true;
}

const char* windowTitle(int argc, char** argv)
{
    // Started with an empty argument vector (which Linux hands over as one empty string), the
    // window takes the program's own name rather than no title at all.
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    return named ? argv[0] : "teapot-stencil";
}

int initGLUT(int argc, char** argv)
{
    // The toolkit takes the options it knows (-display, -geometry, ...) out of argv.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH | GLUT_STENCIL);
    // Set after glutInit, so they win over a -geometry option.
    glutInitWindowSize(windowWidth, windowHeight);
    glutInitWindowPosition(windowX, windowY);
    const int windowId = glutCreateWindow(windowTitle(argc, argv));

    glutDisplayFunc(displayCB);
    glutTimerFunc(frameIntervalMs, timerCB, frameIntervalMs);
    glutReshapeFunc(reshapeCB);
    glutKeyboardFunc(keyboardCB);
    glutMouseFunc(mouseCB);
    glutMotionFunc(mouseMotionCB);
    return windowId;
}
