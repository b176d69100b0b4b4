// SPDX-License-Identifier: MIT
// The frame a traced program shows once it has taken in the last input: what a person sees.
#pragma once

#include <string>

#include <X11/Xlib.h>

#include "image.h"

// What the window shows once the program (traced into the file `trace`) has swapped a few
// frames after the last input (`framesFirst`) and two grabs a few frames apart (`framesBetween`)
// agree: it draws the same frame while nothing changes. Empty, with the reason in *error, when
// it stopped drawing or its frames kept changing. The exercises' check, which looks many times,
// waits fewer frames: two swaps after an input, every frame begun after it has been drawn.
Image settledFrame(Display* display, Window window, const std::string& trace, std::string* error, int framesFirst = 3,
                   int framesBetween = 2);
