// SPDX-License-Identifier: MIT
// The frame timer: asks for a new frame about every 33 ms for the life of the process.
#include "app/timer.h"

#include "gl_includes.h"

void timerCB(int value)
{
    // GLUT timers fire once, so re-arm first. The value carried along is the interval itself,
    // and a late tick is simply late: ticks are never closer than the interval.
    glutTimerFunc(static_cast<unsigned int>(value), timerCB, value);
    glutPostRedisplay();
}
