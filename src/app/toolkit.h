// SPDX-License-Identifier: MIT
// Toolkit set-up: the window, its display mode and the wiring of every callback, in one place.
#pragma once

constexpr int windowWidth = 400; // drawing area, pixels
constexpr int windowHeight = 300;
constexpr int windowX = 100; // screen position, pixels
constexpr int windowY = 100;

bool initSharedMem();
// The name or path the program was started by, or its own name when it was given none.
const char* windowTitle(int argc, char** argv);
int initGLUT(int argc, char** argv);
