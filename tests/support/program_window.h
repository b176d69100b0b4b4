// SPDX-License-Identifier: MIT
// The program's own window inside a test or bench process, brought up once the way the program
// starts, on a private Xvfb with Mesa's software renderer, and the toolkit's events pumped by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "clock.h"

// Starts a private Xvfb (with any extra server options), points the toolkit at it, and opens
// the window as main does: initSharedMem, initGLUT, initGL and the stencil query. Returns the
// window the toolkit made, or 0 with the reason in *error. Once per process: the toolkit can be
// initialised only once.
int openProgramWindow(const char* title, const std::vector<std::string>& serverOptions, std::string* display,
                      std::string* error);

// Pumps the toolkit's events (timers, redisplays, X events) until done() holds or timeoutMs
// pass; true when it held.
bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());
// Pumps them for about this long.
void pumpEvents(int milliseconds);
// Resizes the current window for real and waits until the toolkit has reshaped it; false when
// no reshape came. A window that already has the size is not resized (the toolkit would send
// no reshape for it); the program's reshape callback is called with the size instead.
bool resizeWindow(int width, int height);
