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

int initGLUT(int argc, char** argv)
{
    // The toolkit takes the options it knows (-display, -geometry, ...) out of argv.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH | GLUT_STENCIL);
    // Set after glutInit, so they win over a -geometry option.
    glutInitWindowSize(windowWidth, windowHeight);
    glutInitWindowPosition(windowX, windowY);
    const int windowId = glutCreateWindow(argv[0]);

    glutDisplayFunc(displayCB);
    glutTimerFunc(frameIntervalMs, timerCB, frameIntervalMs);
    glutReshapeFunc(reshapeCB);
    glutKeyboardFunc(keyboardCB);
    glutMouseFunc(mouseCB);
    glutMotionFunc(mouseMotionCB);
    return windowId;
}
