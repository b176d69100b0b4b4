// SPDX-License-Identifier: MIT
// A picture the tests look at: RGBA, rows from the top, with the few measures the tests need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // rows from the top, four bytes a pixel

    Rgb at(int x, int y) const; // x from the left, y from the top
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

using PixelTest = std::function<bool(Rgb)>;

bool near(Rgb colour, Rgb expected, int tolerance = 3);
bool isWhite(Rgb colour);
bool isBlack(Rgb colour);
bool isBlue(Rgb colour);   // text blue: no red or green to speak of, strong blue
bool isGolden(Rgb colour); // the lit teapot: red and green well above blue

int countPixels(const Image& image, const PixelTest& test, int left = 0, int top = 0, int right = -1, int bottom = -1);
Box boundingBox(const Image& image, const PixelTest& test, int left = 0, int top = 0, int right = -1, int bottom = -1);
std::string describe(Rgb colour);
// Pixels whose colours are not near each other; every pixel, and one more, when the sizes differ.
int differingPixels(const Image& a, const Image& b);

// Saves the picture under the test artifacts folder and returns the path, for failure messages.
std::string savePicture(const Image& image, const std::string& name);
