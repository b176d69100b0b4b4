// SPDX-License-Identifier: MIT
// Keyboard commands: ESC quits, SPACE toggles the stencil fill, d/D cycles the polygon mode.
#pragma once

void keyboardCB(unsigned char key, int x, int y);
