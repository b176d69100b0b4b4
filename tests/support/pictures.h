// SPDX-License-Identifier: MIT
// The questions the tests ask of the program's frames, named once: where a 400 x 300 frame
// holds the overlay's text and where the teapot, and how two frames of the teapot compare.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image.h"

// Rows from the top of a 400 x 300 frame: the overlay's top line lies above teapotTop, its
// bottom line from teapotBottom on, and the rows between belong to the teapot alone.
constexpr int teapotTop = 16;
constexpr int teapotBottom = 284; // one past the teapot's last row

// Boxes that hold each overlay line whole, with a row to spare on the teapot's side.
constexpr Box topLineBox{0, 0, 399, teapotTop};
constexpr Box bottomLineBox{0, teapotBottom - 1, 399, 299};

int countPixels(const Image& image, const PixelTest& test, const Box& box);

// What the teapot leaves on the white ground: anything neither white nor text blue.
bool isInk(Rgb colour);

// Teapot pixels (between the text lines) whose colours differ between two frames.
int teapotPixelsThatDiffer(const Image& a, const Image& b);
// Teapot pixels inked in one frame and not in the other: how far the outline moved.
int outlineChanges(const Image& a, const Image& b);
// Teapot pixels that the lit frame inks.
int inkedTeapotPixels(const Image& lit);
// Teapot pixels where the fill does not cover exactly what the lit frame inks: not black
// where the lit frame has ink, or not white where it has none.
int fillMismatches(const Image& lit, const Image& fill);

// The pictures a test looked at, by label, saved when it fails so that a person can see them.
using SeenPictures = std::vector<std::pair<std::string, Image>>;
// Saves each under the test artifacts folder, named after the test, and says where.
void saveSeenPictures(const SeenPictures& seen, const std::string& testName, const char* kind);
