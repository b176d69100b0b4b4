// SPDX-License-Identifier: MIT
// The frame timer: asks for a new frame about every 33 ms for the life of the process.
#include "app/timer.h"

#include "gl_includes.h"

void timerCB(int value)
{
    // GLUT timers fire once, so re-arm first. The value carried along is the interval itself,
    // and a late tick is simply late, not made up. The toolkit counts in whole milliseconds, so
    // two ticks can come a little under the interval apart (32.3 ms has been measured), never
    // much less.
    glutTimerFunc(static_cast<unsigned int>(value), timerCB, value);
    glutPostRedisplay();
}
