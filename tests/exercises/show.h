// SPDX-License-Identifier: MIT
// A program brought to an exercise's pose as a student would bring it, on a private Xvfb: the
// real binary, real X input, and what the window shows read back from the X server.
#pragma once

#include <string>

#include "exercises.h"

// Starts `binary` with the trace library preloaded, drags as the exercise says, keeps the lit
// frame, presses SPACE, keeps the frame the program then shows, and ends the program with ESC.
// Its traces and output go into `folder`. False, saying why, when any step fails.
bool showExercise(const Exercise& exercise, const std::string& binary, const std::string& traceShim,
                  const std::string& folder, Seen* seen, std::string* error);
