// SPDX-License-Identifier: MIT
// The frame a traced program shows once it has taken in the last input: what a person sees.
#pragma once

#include <string>

#include <X11/Xlib.h>

#include "image.h"

// What the window shows once the program (traced into the file `trace`) has swapped a few
// frames after the last input and two grabs a few frames apart agree: it draws the same frame
// while nothing changes. Empty, with the reason in *error, when it stopped drawing or its
// frames kept changing.
Image settledFrame(Display* display, Window window, const std::string& trace, std::string* error);
