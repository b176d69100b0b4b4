// SPDX-License-Identifier: MIT
// One frame: clear, place the teapot by the camera state, draw it lit or stencil-filled,
// overlay the text, swap.
#pragma once

void displayCB();
void draw1();
void draw2();
