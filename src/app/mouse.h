// SPDX-License-Identifier: MIT
// Mouse camera control: a left drag turns the teapot, a right drag moves it nearer or farther.
#pragma once

void mouseCB(int button, int state, int x, int y);
void mouseMotionCB(int x, int y);
