// SPDX-License-Identifier: MIT
// The program's icon from a picture of its window: the teapot's square, scaled down to one
// icon size with the white ground made transparent.
#pragma once

#include "image.h"

// The teapot's square: around everything that is not background, clear of the two text lines.
Box teapotSquare(const Image& shown);

// One icon size from the square: the white background made transparent, then every icon pixel
// the area-weighted mean of the picture pixels it covers, colour weighted by opacity so the
// edges blend into transparency and not into white.
Image iconOf(const Image& shown, const Box& square, int size);
