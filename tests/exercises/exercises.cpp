// SPDX-License-Identifier: MIT
// The exercises of docs/exercises.md as the checker knows them: how to bring the program to
// each exercise's pose, and what makes an answer right, asked of what the window shows.
#include "exercises.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

#include "pictures.h"

namespace {

// As the pictures' check: a channel may move this much, this share of the pixels may differ.
constexpr int channelTolerance = 24;
constexpr double differingShareAllowed = 0.002;

bool same(Rgb a, Rgb b) { return near(a, b, channelTolerance); }

int countWhere(const Image& image, const std::function<bool(int, int)>& question)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            count += question(x, y) ? 1 : 0;
        }
    }
    return count;
}

bool inTeapotRows(int y) { return y >= teapotTop && y < teapotBottom; }

// Checks one property; a failure adds its sentence, with the count of pixels that break it.
void expect(Verdict* verdict, const std::string& property, int wrong, const std::string& failure)
{
    verdict->checked.push_back(property);
    if (wrong > 0) {
        verdict->solved = false;
        verdict->missing.push_back(failure + " (" + std::to_string(wrong) + " pixels)");
    }
}

void expectThat(Verdict* verdict, const std::string& property, bool holds, const std::string& failure)
{
    verdict->checked.push_back(property);
    if (!holds) {
        verdict->solved = false;
        verdict->missing.push_back(failure);
    }
}

// Where the lit frame shows the teapot (between the text lines).
bool litTeapot(const Seen& seen, int x, int y) { return inTeapotRows(y) && isInk(seen.lit.at(x, y)); }

// The lit teapot's pixels that the frame shows otherwise.
int litTeapotChanged(const Seen& seen)
{
    return countWhere(seen.frame, [&](int x, int y) {
        return litTeapot(seen, x, y) && !same(seen.frame.at(x, y), seen.lit.at(x, y));
    });
}

// Why the frame may look as it does when the work is not done yet.
std::string unchangedHint(const Seen& seen)
{
    return fillMismatches(seen.lit, seen.frame) == 0 ? ": the window still shows the plain black silhouette" : "";
}

void noStencilPlanes(const Seen& seen, const Image* expected, Verdict* verdict)
{
    const std::string line = "ERROR: No stencil buffer!\n";
    expectThat(verdict, "standard output holds the one line \"ERROR: No stencil buffer!\"", seen.output == line,
               seen.output.empty() ? "the program printed no error line: its window still has stencil planes "
                                     "(is GLUT_STENCIL still in the display mode?)"
                                   : "standard output should be the one error line, but it is \"" + seen.output + "\"");
    if (expected != nullptr) {
        // The glyphs are bitmaps, drawn alike by every renderer and toolkit.
        const int wrongText = countWhere(seen.frame, [&](int x, int y) {
            return y < teapotTop && isBlue(seen.frame.at(x, y)) != isBlue(expected->at(x, y));
        });
        expect(verdict, "the top line reads \"Stencil Buffer Bits: 0\"", wrongText,
               "the top line should read \"Stencil Buffer Bits: 0\", but its glyphs differ from that");
    }
    expect(verdict, "the stencil fill still paints the lit teapot's silhouette black",
           fillMismatches(seen.lit, seen.frame),
           "with no stencil planes the fill should still paint the silhouette black, exactly where the lit teapot is");
}

// The gradient of exercise 2 at a row from the top: red at the top edge, blue at the bottom.
Rgb gradientAt(int y, int height)
{
    const double red = (static_cast<double>(height) - 0.5 - y) / height;
    return {static_cast<int>(std::lround(255.0 * red)), 0, static_cast<int>(std::lround(255.0 * (1.0 - red)))};
}

void quadThroughTheMask(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    expect(verdict, "inside the silhouette the colour runs from red at the top to blue at the bottom",
           countWhere(seen.frame,
                      [&](int x, int y) {
                          return litTeapot(seen, x, y) &&
                                 !near(seen.frame.at(x, y), gradientAt(y, seen.frame.height), 4);
                      }),
           "inside the silhouette the colour should run from red at the top of the window to blue at its bottom, but "
           "it does not" +
               unchangedHint(seen));
    expect(verdict, "around the silhouette the window stays white",
           countWhere(seen.frame,
                      [&](int x, int y) {
                          return inTeapotRows(y) && !litTeapot(seen, x, y) && !isWhite(seen.frame.at(x, y));
                      }),
           "around the silhouette the window should stay white: the quad may land only where the mark is");
}

void everythingButTheTeapot(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    expect(verdict, "the teapot's shape stays white",
           countWhere(seen.frame, [&](int x, int y) { return litTeapot(seen, x, y) && !isWhite(seen.frame.at(x, y)); }),
           "where the teapot is, the window should stay white, but it is not" + unchangedHint(seen));
    expect(verdict, "everywhere else the window is black (but for the blue text)",
           countWhere(seen.frame,
                      [&](int x, int y) {
                          const Rgb shown = seen.frame.at(x, y);
                          return !litTeapot(seen, x, y) && !isBlack(shown) && !isBlue(shown);
                      }),
           "everywhere but the teapot the window should be black, but it is not");
}

// Exercise 4's disc: 60 pixels round the middle of the 400 x 300 window; a few pixels either
// side of its edge are not judged, for a disc made of more or fewer triangles.
constexpr double portholeRadius = 60.0;
constexpr double portholeMargin = 3.0;

double fromPortholeCentre(const Image& image, int x, int y)
{
    return std::hypot(x + 0.5 - image.width / 2.0, y + 0.5 - image.height / 2.0);
}

void porthole(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    const auto inside = [&](int x, int y) {
        return fromPortholeCentre(seen.frame, x, y) < portholeRadius - portholeMargin;
    };
    const auto outside = [&](int x, int y) {
        return fromPortholeCentre(seen.frame, x, y) > portholeRadius + portholeMargin;
    };
    // Nothing at all inside the disc where the teapot should be: the mark left its depth behind.
    const int teapotInside =
        countWhere(seen.frame, [&](int x, int y) { return inside(x, y) && litTeapot(seen, x, y); });
    const int whiteInside = countWhere(seen.frame, [&](int x, int y) {
        return inside(x, y) && litTeapot(seen, x, y) && isWhite(seen.frame.at(x, y));
    });
    const std::string hint = whiteInside * 10 > teapotInside * 9
                                 ? ": the disc is empty, as if the mark's depth hid the "
                                   "teapot behind it (should the mark write depth?)"
                                 : unchangedHint(seen);
    expect(verdict, "inside the disc the lit teapot shows as in the lit frame",
           countWhere(seen.frame,
                      [&](int x, int y) {
                          return inside(x, y) && inTeapotRows(y) && !same(seen.frame.at(x, y), seen.lit.at(x, y));
                      }),
           "inside the porthole, 60 pixels round the middle of the window, the lit teapot should show as it does "
           "without the stencil, but it does not" +
               hint);
    expect(verdict, "outside the disc nothing of the teapot shows",
           countWhere(seen.frame,
                      [&](int x, int y) { return outside(x, y) && inTeapotRows(y) && !isWhite(seen.frame.at(x, y)); }),
           "outside the porthole the window should stay white, but the teapot shows there");
}

// Exercise 5's rim: the pixels round the teapot within this many pixels of it may be black;
// those just beside it must be.
constexpr int rimWidest = 12;

void outline(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    // How far each pixel lies from the lit teapot, counted in steps to a neighbour (diagonals too).
    const int width = seen.frame.width, height = seen.frame.height;
    std::vector<int> distance(static_cast<std::size_t>(width) * height, rimWidest + 1);
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (litTeapot(seen, x, y)) {
                distance[static_cast<std::size_t>(y) * width + x] = 0;
                queue.emplace_back(x, y);
            }
        }
    }
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int next = distance[static_cast<std::size_t>(y) * width + x] + 1;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                    distance[static_cast<std::size_t>(ny) * width + nx] > next) {
                    distance[static_cast<std::size_t>(ny) * width + nx] = next;
                    queue.emplace_back(nx, ny);
                }
            }
        }
    }
    const auto away = [&](int x, int y) { return distance[static_cast<std::size_t>(y) * width + x]; };
    expect(verdict, "the lit teapot shows as in the lit frame", litTeapotChanged(seen),
           "the lit teapot should show inside its rim as it does without the stencil, but it does not" +
               unchangedHint(seen));
    const int beside = countWhere(seen.frame, [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 1; });
    const int blackBeside = countWhere(
        seen.frame, [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 1 && isBlack(seen.frame.at(x, y)); });
    expect(verdict, "a black rim runs round the teapot: nine in ten of the pixels beside it are black",
           blackBeside * 10 < beside * 9 ? beside - blackBeside : 0,
           "a black rim should run all round the teapot, but pixels just beside it are not black");
    expect(verdict, "the rim is at most 12 pixels wide and the rest of the window white",
           countWhere(seen.frame,
                      [&](int x, int y) {
                          return inTeapotRows(y) && away(x, y) > rimWidest && !isWhite(seen.frame.at(x, y));
                      }),
           "more than 12 pixels away from the teapot the window should stay white: the rim is too wide, or paint "
           "lands elsewhere");
}

// Exercise 6: the floor is drawn partly see-through over the reflection, in a pale blue, so a
// reflection that shows beyond the floor's edges shows in the teapot's own untinted gold: gold
// whose blue is less than 40 % of its red (the floor's tint lifts it well above that).
bool untintedGold(Rgb colour) { return isGolden(colour) && colour.r > 60 && colour.b * 10 < colour.r * 4; }

void mirror(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    const int changed = litTeapotChanged(seen);
    expect(verdict, "the teapot itself stands as in the lit frame (a few pixels at its base may differ)",
           changed * 50 > inkedTeapotPixels(seen.lit) ? changed : 0,
           "the teapot itself should stand on the floor as it does without the stencil, but it does not" +
               unchangedHint(seen));
    const auto besideTheTeapot = [&](int x, int y) { return inTeapotRows(y) && !litTeapot(seen, x, y); };
    const int floorAndReflection =
        countWhere(seen.frame, [&](int x, int y) { return besideTheTeapot(x, y) && !isWhite(seen.frame.at(x, y)); });
    expectThat(verdict, "a floor shows below the teapot", floorAndReflection > 2000,
               "a floor should show below the teapot, but there is hardly anything beside the teapot");
    // The floor over white is the floor's own colour: the most frequent colour beside the teapot.
    std::vector<std::pair<Rgb, int>> colours;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < seen.frame.width; ++x) {
            const Rgb shown = seen.frame.at(x, y);
            if (!besideTheTeapot(x, y) || isWhite(shown)) {
                continue;
            }
            auto known =
                std::find_if(colours.begin(), colours.end(), [&](const auto& c) { return near(c.first, shown, 2); });
            if (known == colours.end()) {
                colours.emplace_back(shown, 1);
            } else {
                ++known->second;
            }
        }
    }
    const auto plainFloor = std::max_element(colours.begin(), colours.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
    const int reflected = plainFloor == colours.end() ? 0 : countWhere(seen.frame, [&](int x, int y) {
        const Rgb shown = seen.frame.at(x, y);
        return besideTheTeapot(x, y) && !isWhite(shown) && !near(shown, plainFloor->first, 12);
    });
    expectThat(verdict, "a reflection shows in the floor", reflected > 500,
               "the teapot's reflection should show in the floor, but the floor is one plain colour");
    expect(verdict, "nothing of the reflection shows beyond the floor (no untinted gold beside the teapot)",
           countWhere(seen.frame,
                      [&](int x, int y) { return besideTheTeapot(x, y) && untintedGold(seen.frame.at(x, y)); }),
           "the reflection should show only inside the floor, seen through it, but untinted gold shows beside the "
           "teapot: it is drawn beyond the floor's edges, or with no floor over it");
}

// Exercise 7's cap colour.
const Rgb capRed{204, 26, 26};

void cappedCut(const Seen& seen, const Image* /*expected*/, Verdict* verdict)
{
    // Brought this near, the teapot covers the text rows too.
    const auto litInk = [&](int x, int y) { return isInk(seen.lit.at(x, y)); };
    const auto isCap = [&](int x, int y) { return near(seen.frame.at(x, y), capRed, 8); };
    const int cap = countWhere(seen.frame, isCap);
    expectThat(verdict, "a red cap fills the opening the near plane cuts", cap > 2000,
               "a solid red cap should fill the opening that the near plane cuts into the teapot, but there are only " +
                   std::to_string(cap) + " red pixels" + unchangedHint(seen));
    expect(verdict, "the cap lies within the teapot",
           countWhere(seen.frame, [&](int x, int y) { return isCap(x, y) && !litInk(x, y); }),
           "the cap should cover only the opening, but red shows where the teapot is not");
    const int changed = countWhere(
        seen.frame, [&](int x, int y) { return !isCap(x, y) && !same(seen.frame.at(x, y), seen.lit.at(x, y)); });
    expect(verdict, "apart from the cap the teapot looks as in the lit frame",
           changed > allowedDifference(seen.frame) ? changed : 0,
           "apart from the cap, the teapot should look as it does without the stencil, but it does not");
}

} // namespace

const std::vector<Exercise>& exercises()
{
    static const std::vector<Exercise> all = {
        {1, "no stencil planes", "src/app/toolkit.cpp, initGLUT", 0, 0, true, noStencilPlanes},
        {2, "a quad through the mask", "src/render/frame.cpp, draw2", 0, 0, true, quadThroughTheMask},
        {3, "everything but the teapot", "src/render/frame.cpp, draw2", 0, 0, true, everythingButTheTeapot},
        {4, "a porthole", "src/render/frame.cpp, draw2", 0, 0, false, porthole},
        {5, "an outline", "src/render/frame.cpp, draw2", 0, 0, false, outline},
        {6, "a mirror", "src/render/frame.cpp, draw2", 40, 0, false, mirror},
        {7, "capping the cut", "src/render/frame.cpp, draw2", 0, 16, true, cappedCut},
    };
    return all;
}

const Exercise* exerciseNumbered(int number)
{
    for (const Exercise& exercise : exercises()) {
        if (exercise.number == number) {
            return &exercise;
        }
    }
    return nullptr;
}

int allowedDifference(const Image& picture)
{
    return static_cast<int>(picture.width * picture.height * differingShareAllowed);
}

int differingFromExpected(const Image& seen, const Image& expected, Image* difference, Box* where)
{
    *difference = seen;
    *where = Box{};
    if (seen.width != expected.width || seen.height != expected.height) {
        return seen.width * seen.height + 1;
    }
    int differing = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            std::uint8_t* out = &difference->rgba[(static_cast<std::size_t>(y) * seen.width + x) * 4];
            if (same(seen.at(x, y), expected.at(x, y))) {
                // What agrees, faded to a pale grey, so that what differs stands out.
                const auto grey = static_cast<std::uint8_t>(200 + (out[0] + out[1] + out[2]) / 3 * 55 / 255);
                out[0] = out[1] = out[2] = grey;
                continue;
            }
            out[0] = 255;
            out[1] = out[2] = 0;
            ++differing;
            if (where->empty()) {
                *where = Box{x, y, x, y};
            }
            where->left = std::min(where->left, x);
            where->right = std::max(where->right, x);
            where->top = std::min(where->top, y);
            where->bottom = std::max(where->bottom, y);
        }
    }
    return differing;
}
