// SPDX-License-Identifier: MIT
// A program brought to an exercise's poses as a student would bring it, on a private Xvfb: the
// real binary, real X input, and what the window shows read back from the X server.
#pragma once

#include <string>

#include "exercises.h"

// Starts `binary` with the trace library preloaded, drags as the exercise says, keeps the lit
// frame (and the teapot's surface count, where the exercise asks) and the GL state it leaves,
// presses SPACE, keeps the frame the program then shows with its stencil at the swap, its calls
// and the state it leaves, and the same frame with the stencil test held off and with every
// stencil test failing; turns the
// teapot (a left drag of turnPixels to the right), keeps the frame shown then, presses SPACE and
// keeps the lit frame at that pose; and ends the program with ESC. Its traces and output go
// into `folder`. False, saying why, when any step fails.
bool showExercise(const Exercise& exercise, const std::string& binary, const std::string& traceShim,
                  const std::string& folder, Seen* seen, std::string* error);
