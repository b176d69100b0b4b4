// SPDX-License-Identifier: MIT
// A picture the tests look at: RGBA, rows from the top, with the few measures the tests need.
#include "image.h"

#include <algorithm>
#include <cstdlib>

#include "png_file.h"

// Reads pixels from a top-down RGBA buffer and measures them by colour. The region scans,
// countPixels and boundingBox, limit their edges first and then hand each pixel to the caller's
// test through Image::at, which checks no bounds and drops alpha. differingPixels compares two
// pictures through near, and savePicture writes one out as a PNG.
Rgb Image::at(int x, int y) const
{
    // Widened before multiplying so large pictures do not overflow int; at width 400, pixel (3, 2)
    // starts at (800 + 3) * 4 = 3212.
    const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[offset], rgba[offset + 1], rgba[offset + 2]};
}

bool near(Rgb colour, Rgb expected, int tolerance)
{
    return std::abs(colour.r - expected.r) <= tolerance && std::abs(colour.g - expected.g) <= tolerance &&
           std::abs(colour.b - expected.b) <= tolerance;
}

bool isWhite(Rgb colour) { return near(colour, {255, 255, 255}); }
bool isBlack(Rgb colour) { return near(colour, {0, 0, 0}); }
bool isBlue(Rgb colour) { return colour.r < 60 && colour.g < 60 && colour.b > 150; }
bool isGolden(Rgb colour) { return colour.r > colour.b + 40 && colour.g > colour.b + 20; }

namespace {

// A negative or too large edge means the last column or row: at width 400, both -1 and 500 become
// 399. An empty image gives -1, so the scans' loops never run.
void clip(const Image& image, int& right, int& bottom)
{
    if (right < 0 || right >= image.width) {
        right = image.width - 1;
    }
    if (bottom < 0 || bottom >= image.height) {
        bottom = image.height - 1;
    }
}

} // namespace

int countPixels(const Image& image, const PixelTest& test, int left, int top, int right, int bottom)
{
    clip(image, right, bottom);
    int count = 0;
    for (int y = std::max(top, 0); y <= bottom; ++y) {
        for (int x = std::max(left, 0); x <= right; ++x) {
            count += test(image.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

Box boundingBox(const Image& image, const PixelTest& test, int left, int top, int right, int bottom)
{
    clip(image, right, bottom);
    // Starts inside out, so the first hit sets all four edges and no hit leaves right below left,
    // which is empty(). Hits at (5, 7) and (9, 3) give 5, 3, 9, 7.
    Box box{image.width, image.height, -1, -1};
    for (int y = std::max(top, 0); y <= bottom; ++y) {
        for (int x = std::max(left, 0); x <= right; ++x) {
            if (test(image.at(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

int differingPixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height) {
        // One above the highest count equal sizes can give, so 400 x 300 yields 120001; returning
        // here also keeps b.at within its buffer.
        return a.width * a.height + 1;
    }
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            differing += near(a.at(x, y), b.at(x, y)) ? 0 : 1;
        }
    }
    return differing;
}

std::string describe(Rgb colour)
{
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " + std::to_string(colour.b) + ")";
}

std::string savePicture(const Image& image, const std::string& name)
{
    std::string fileName = name;
    const auto unsafeInAFileName = [](char c) { return c == '/' || c == ' '; };
    // A slash left in the name would be taken as a folder in the path.
    std::replace_if(fileName.begin(), fileName.end(), unsafeInAFileName, '_');
    const std::string path = artifactPath(fileName + ".png");
    return writePng(path, image.width, image.height, image.rgba) ? path : "(could not write " + path + ")";
}
