// SPDX-License-Identifier: MIT
// The questions the tests ask of the program's frames, named once: where a 400 x 300 frame
// holds the overlay's text and where the teapot, and how two frames of the teapot compare.
#include "pictures.h"

#include <iostream>

namespace {

// Counts the teapot rows' pixels for which the question holds.
template <typename Question> int countTeapotPixels(const Image& a, Question question)
{
    int count = 0;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < a.width; ++x) {
            count += question(x, y) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

int countPixels(const Image& image, const PixelTest& test, const Box& box)
{
    return countPixels(image, test, box.left, box.top, box.right, box.bottom);
}

bool isInk(Rgb colour) { return !isWhite(colour) && !isBlue(colour); }

int teapotPixelsThatDiffer(const Image& a, const Image& b)
{
    return countTeapotPixels(a, [&](int x, int y) { return !near(a.at(x, y), b.at(x, y)); });
}

int outlineChanges(const Image& a, const Image& b)
{
    return countTeapotPixels(a, [&](int x, int y) { return isInk(a.at(x, y)) != isInk(b.at(x, y)); });
}

int inkedTeapotPixels(const Image& lit)
{
    return countTeapotPixels(lit, [&](int x, int y) { return isInk(lit.at(x, y)); });
}

int fillMismatches(const Image& lit, const Image& fill)
{
    return countTeapotPixels(lit, [&](int x, int y) {
        const Rgb filled = fill.at(x, y);
        return isInk(lit.at(x, y)) ? !isBlack(filled) : !isWhite(filled);
    });
}

void saveSeenPictures(const SeenPictures& seen, const std::string& testName, const char* kind)
{
    for (const auto& [label, image] : seen) {
        std::cout << kind << " \"" << label << "\" saved as " << savePicture(image, testName + "-" + label) << "\n";
    }
}
