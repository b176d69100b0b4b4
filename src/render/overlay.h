// SPDX-License-Identifier: MIT
// The text overlay: two blue lines of bitmap text over every frame.
#pragma once

void drawString(const char* str, int x, int y, const float* color, void* fontHandle);
void showInfo();
