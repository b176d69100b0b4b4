// SPDX-License-Identifier: MIT
// The frame a traced program shows once it has taken in the last input: what a person sees.
#pragma once

#include <functional>
#include <string>

#include <X11/Xlib.h>

#include "image.h"

// What the window shows once the program (traced into the file `trace`) has swapped a few
// frames after the last input (`framesFirst`) and two grabs a few frames apart (`framesBetween`)
// agree: it draws the same frame while nothing changes. Empty, with the reason in *error, when
// it stopped drawing or its frames kept changing. The exercises' check, which looks many times,
// waits fewer frames: two swaps after an input, every frame begun after it has been drawn.
// `beforeLastGrab`, where given, is called after the first grab of each pair, so that what it
// asks of the next frame (the trace library's record of it) is asked of a frame that begins
// after the input and ends with the grab that settles it, not of one more frame after that.
Image settledFrame(Display* display, Window window, const std::string& trace, std::string* error, int framesFirst = 3,
                   int framesBetween = 2, const std::function<void()>& beforeLastGrab = {});
