// SPDX-License-Identifier: MIT
// The program's icon from a picture of its window: the teapot's square, scaled down to one
// icon size with the white ground made transparent.
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The longer side of the teapot's bounding box, plus 5 %, becomes the square's side; the square is
// centred on the teapot, then shifted to stay inside the picture. The side must fit both picture
// dimensions, because std::clamp needs an upper bound of at least 0.
Box teapotSquare(const Image& shown)
{
    // Text would count as not background, so an eighth is skipped at top and bottom: at height
    // 768, rows 96 to 671 are searched.
    const int textClear = shown.height / 8;
    const auto notBackground = [](Rgb colour) { return !isWhite(colour); };
    const Box teapot = boundingBox(shown, notBackground, 0, textClear, shown.width - 1, shown.height - 1 - textClear);
    const int side = std::max(teapot.width(), teapot.height()) * 105 / 100;
    Box square;
    square.left = std::clamp((teapot.left + teapot.right - side) / 2, 0, shown.width - side);
    square.top = std::clamp((teapot.top + teapot.bottom - side) / 2, 0, shown.height - side);
    // Edges are inclusive, hence the - 1.
    square.right = square.left + side - 1;
    square.bottom = square.top + side - 1;
    return square;
}

Image iconOf(const Image& shown, const Box& square, int size)
{
    Image icon;
    icon.width = icon.height = size;
    icon.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    const double step = static_cast<double>(square.width()) / size;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const double x0 = column * step, x1 = x0 + step, y0 = row * step, y1 = y0 + step;
            for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
                const double height = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                // Partly covered pixels count by their overlap: with a step of 39.375, column 1
                // spans 39.375 to 78.75, so x = 39 weighs 0.625 across and x = 78 weighs 0.75.
                for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
                    const double weight = height * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    const Rgb colour = shown.at(square.left + x, square.top + y);
                    const double opacity = isWhite(colour) ? 0.0 : 1.0;
                    sum[0] += weight * opacity * colour.r;
                    sum[1] += weight * opacity * colour.g;
                    sum[2] += weight * opacity * colour.b;
                    sum[3] += weight * opacity;
                    area += weight;
                }
            }
            std::uint8_t* out = &icon.rgba[(static_cast<std::size_t>(row) * size + column) * 4];
            for (int channel = 0; channel < 3; ++channel) {
                // Dividing by the opaque weight, not the area, keeps white out of the colour: a
                // half-covered red of 200 stays 200, with alpha 128. An all-white cell would
                // divide by zero, so it gets 0.
                out[channel] = static_cast<std::uint8_t>(sum[3] > 0 ? std::lround(sum[channel] / sum[3]) : 0);
            }
            out[3] = static_cast<std::uint8_t>(std::lround(255.0 * sum[3] / area));
        }
    }
    return icon;
}
