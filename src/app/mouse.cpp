// SPDX-License-Identifier: MIT
// Mouse camera control: a left drag turns the teapot, a right drag moves it nearer or farther.
// Both callbacks only change the camera state; the next timer tick shows the result.
#include "app/mouse.h"

#include "app/state.h"
#include "gl_includes.h"

namespace {

constexpr float degreesPerPixel = 1.0f;
constexpr float distancePerPixel = 0.2f; // world units per pixel of vertical right drag

} // namespace

void mouseCB(int button, int state, int x, int y)
{
    // Every press records the position first, so a new drag never jumps by the distance the
    // pointer travelled while no button was held.
    mouseX = static_cast<float>(x);
    mouseY = static_cast<float>(y);

    if (button == GLUT_LEFT_BUTTON) {
        mouseLeftDown = state == GLUT_DOWN;
    } else if (button == GLUT_RIGHT_BUTTON) {
        mouseRightDown = state == GLUT_DOWN;
    }
}

void mouseMotionCB(int x, int y)
{
    if (mouseLeftDown) {
        cameraAngleY += (static_cast<float>(x) - mouseX) * degreesPerPixel;
        cameraAngleX += (static_cast<float>(y) - mouseY) * degreesPerPixel;
        mouseX = static_cast<float>(x);
        mouseY = static_cast<float>(y);
    }
    // With both buttons held the left step above has already caught mouseY up, so the
    // distance stays put while the teapot turns.
    if (mouseRightDown) {
        cameraDistance += (static_cast<float>(y) - mouseY) * distancePerPixel;
        mouseY = static_cast<float>(y);
    }
}
