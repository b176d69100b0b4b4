// SPDX-License-Identifier: MIT
// The exercises of docs/exercises.md as the checker knows them: how to bring the program to
// each exercise's pose, and what makes an answer right, asked of what the window shows. Each
// message says what is wrong and of what kind, never what to write.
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

using PixelQuestion = std::function<bool(int, int)>;

int countWhere(int width, int height, const PixelQuestion& question)
{
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            count += question(x, y) ? 1 : 0;
        }
    }
    return count;
}

bool inTeapotRows(int y) { return y >= teapotTop && y < teapotBottom; }

// The checks of one picture, writing into its verdict.
class Checks {
  public:
    Checks(const View& view, Verdict* verdict) : view_(view), verdict_(verdict)
    {
        verdict_->wrong.assign(static_cast<std::size_t>(width()) * height(), 0);
    }
    int width() const { return view_.frame.width; }
    int height() const { return view_.frame.height; }
    int count(const PixelQuestion& question) const { return countWhere(width(), height(), question); }

    // A property no pixel may break (more than `tolerated` of them): where `breaks` holds, a
    // pixel breaks it. A failure adds its sentence, with the number of pixels, which it marks.
    void pixels(const std::string& property, const PixelQuestion& breaks, const std::string& failure,
                int tolerated = 0)
    {
        verdict_->checked.push_back(property);
        const int broken = count(breaks);
        if (broken <= tolerated) {
            return;
        }
        verdict_->solved = false;
        verdict_->missing.push_back(failure + " (" + std::to_string(broken) + " pixels, in red)");
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                if (breaks(x, y)) {
                    verdict_->wrong[static_cast<std::size_t>(y) * width() + x] = 1;
                }
            }
        }
    }
    // A property of the picture as a whole.
    void holds(const std::string& property, bool holds, const std::string& failure)
    {
        verdict_->checked.push_back(property);
        if (!holds) {
            verdict_->solved = false;
            verdict_->missing.push_back(failure);
        }
    }

    // Where the lit frame shows the teapot (between the text lines).
    bool litTeapot(int x, int y) const { return inTeapotRows(y) && isInk(view_.lit.at(x, y)); }
    // The lit teapot's pixels that the frame shows otherwise.
    PixelQuestion litTeapotChanged() const
    {
        return [this](int x, int y) {
            return litTeapot(x, y) && !sameColour(view_.frame.at(x, y), view_.lit.at(x, y));
        };
    }
    // Why the frame may look as it does when the work is not done yet.
    std::string unchangedHint() const
    {
        return fillMismatches(view_.lit, view_.frame) == 0 ? ": the window still shows the plain black silhouette"
                                                            : "";
    }
    // How many of the lit teapot's surfaces lie under a pixel (exercises that ask for it).
    int surfaces(int x, int y) const { return view_.surfaces.rgba.empty() ? 0 : view_.surfaces.at(x, y).r; }

  private:
    const View& view_;
    Verdict* verdict_;
};

void noStencilPlanes(const Seen& seen, const View& view, const Image* expected, Verdict* verdict)
{
    Checks check(view, verdict);
    if (&view == &seen.start) {
        const std::string line = "ERROR: No stencil buffer!\n";
        const std::string planes = std::to_string(seen.stencilBits) + " stencil bit-planes";
        check.holds("standard output holds the one line \"ERROR: No stencil buffer!\"", seen.output == line,
                    seen.output.empty() ? "the program printed no error line, and its window has " + planes +
                                              ": look at what the program asks the toolkit for when it makes the window"
                                        : "standard output should be the one error line, but it is \"" + seen.output +
                                              "\"");
        check.holds("the window has no stencil bit-planes, as OpenGL reports them", seen.stencilBits == 0,
                    "the window still has " + planes + ", as OpenGL reports them: the line and the text must come "
                                                       "from a window that really has none");
        if (expected != nullptr) {
            // The glyphs are bitmaps, drawn alike by every renderer and toolkit.
            check.pixels(
                "the top line reads \"Stencil Buffer Bits: 0\"",
                [&](int x, int y) { return y < teapotTop && isBlue(view.frame.at(x, y)) != isBlue(expected->at(x, y)); },
                "the top line should read \"Stencil Buffer Bits: 0\", but its glyphs differ from that");
        }
    }
    check.pixels(
        "the stencil fill still paints the lit teapot's silhouette black",
        [&](int x, int y) {
            const Rgb shown = view.frame.at(x, y);
            return inTeapotRows(y) && (check.litTeapot(x, y) ? !isBlack(shown) : !isWhite(shown));
        },
        "with no stencil planes the fill should still paint the silhouette black, exactly where the lit teapot is");
}

// The gradient of exercise 2 at a row from the top: red at the top edge, blue at the bottom.
Rgb gradientAt(int y, int height)
{
    const double red = (static_cast<double>(height) - 0.5 - y) / height;
    return {static_cast<int>(std::lround(255.0 * red)), 0, static_cast<int>(std::lround(255.0 * (1.0 - red)))};
}

void quadThroughTheMask(const Seen& /*seen*/, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int silhouette = check.count([&](int x, int y) { return check.litTeapot(x, y); });
    const int white = check.count([&](int x, int y) { return check.litTeapot(x, y) && isWhite(view.frame.at(x, y)); });
    const std::string hint = white * 10 > silhouette * 9
                                 ? ": nothing was painted where the mark is, as if the fill pass could not write colour"
                                 : check.unchangedHint();
    check.pixels(
        "inside the silhouette the colour runs from red at the top to blue at the bottom",
        [&](int x, int y) {
            return check.litTeapot(x, y) && !near(view.frame.at(x, y), gradientAt(y, view.frame.height), 4);
        },
        "inside the silhouette the colour should run from red at the top of the window to blue at its bottom, but it "
        "does not" +
            hint);
    check.pixels(
        "around the silhouette the window stays white",
        [&](int x, int y) { return inTeapotRows(y) && !check.litTeapot(x, y) && !isWhite(view.frame.at(x, y)); },
        "around the silhouette the window should stay white: the quad may land only where the mark is");
}

void everythingButTheTeapot(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    check.pixels(
        "the teapot's shape stays white",
        [&](int x, int y) { return check.litTeapot(x, y) && !isWhite(view.frame.at(x, y)); },
        "where the teapot is, the window should stay white, but it is not" + check.unchangedHint());
    // White where the teapot stood before it turned: the start pose's mark, still there.
    const bool turned = &view == &seen.turned;
    const PixelQuestion wronglyWhite = [&](int x, int y) {
        const Rgb shown = view.frame.at(x, y);
        return !check.litTeapot(x, y) && !isBlack(shown) && !isBlue(shown);
    };
    const int stale = turned ? check.count([&](int x, int y) {
        return wronglyWhite(x, y) && inTeapotRows(y) && isInk(seen.start.lit.at(x, y));
    })
                             : 0;
    const int wrong = check.count(wronglyWhite);
    check.pixels("everywhere else the window is black (but for the blue text)", wronglyWhite,
                 stale * 2 > wrong ? "everywhere but the teapot the window should be black, but it stays white where "
                                     "the teapot stood before it turned: an old mark outlives its frame"
                                   : "everywhere but the teapot the window should be black, but it is not");
}

// Exercise 4's porthole: a disc 60 pixels round the middle of the 400 x 300 window, painted this
// pale blue behind the teapot; a few pixels either side of its edge are not judged, for a disc
// made of more or fewer triangles.
constexpr double portholeRadius = 60.0;
constexpr double portholeMargin = 3.0;
const Rgb portholeBlue{204, 229, 255};

void porthole(const Seen& /*seen*/, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const auto fromCentre = [&](int x, int y) {
        return std::hypot(x + 0.5 - view.frame.width / 2.0, y + 0.5 - view.frame.height / 2.0);
    };
    const auto inside = [&](int x, int y) { return fromCentre(x, y) < portholeRadius - portholeMargin; };
    const auto outside = [&](int x, int y) { return fromCentre(x, y) > portholeRadius + portholeMargin; };
    // The disc painted where the teapot should be too: the disc's depth hid the teapot behind it.
    const int teapotInside = check.count([&](int x, int y) { return inside(x, y) && check.litTeapot(x, y); });
    const int hidden = check.count([&](int x, int y) {
        return inside(x, y) && check.litTeapot(x, y) && near(view.frame.at(x, y), portholeBlue, 8);
    });
    const std::string hint = hidden * 10 > teapotInside * 9
                                 ? ": the disc hides the teapot, as if something in front of it were in the way"
                                 : check.unchangedHint();
    // A renderer may draw a few of the teapot's edge pixels otherwise over the disc than over white.
    const int edgeTolerance = check.count(inside) / 500;
    check.pixels(
        "inside the disc the lit teapot shows as in the lit frame",
        [&](int x, int y) { return inside(x, y) && check.litTeapot(x, y) && !sameColour(view.frame.at(x, y), view.lit.at(x, y)); },
        "inside the porthole, 60 pixels round the middle of the window, the lit teapot should show as it does "
        "without the stencil, but it does not" +
            hint,
        edgeTolerance);
    check.pixels(
        "inside the disc, around the teapot, the porthole is pale blue",
        [&](int x, int y) {
            return inside(x, y) && inTeapotRows(y) && !check.litTeapot(x, y) && !near(view.frame.at(x, y), portholeBlue, 8);
        },
        "inside the porthole, where the teapot is not, the disc should be pale blue (0.8, 0.9, 1), but it is not",
        edgeTolerance);
    check.pixels(
        "outside the disc the window stays white",
        [&](int x, int y) { return outside(x, y) && inTeapotRows(y) && !isWhite(view.frame.at(x, y)); },
        "outside the porthole the window should stay white, but something shows there");
}

// Exercise 5's rim: the pixels round the teapot within this many pixels of it may be black;
// those just beside it must be.
constexpr int rimWidest = 12;

void outline(const Seen& /*seen*/, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    // How far each pixel lies from the lit teapot, counted in steps to a neighbour (diagonals too).
    const int width = view.frame.width, height = view.frame.height;
    std::vector<int> distance(static_cast<std::size_t>(width) * height, rimWidest + 1);
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (check.litTeapot(x, y)) {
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
    check.pixels("the lit teapot shows as in the lit frame", check.litTeapotChanged(),
                 "the lit teapot should show inside its rim as it does without the stencil, but it does not" +
                     check.unchangedHint());
    const auto beside = [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 1; };
    check.pixels(
        "a black rim runs round the teapot: nine in ten of the pixels beside it are black",
        [&](int x, int y) { return beside(x, y) && !isBlack(view.frame.at(x, y)); },
        "a black rim should run all round the teapot, but pixels just beside it are not black",
        check.count(beside) / 10);
    check.pixels(
        "the rim is at most 12 pixels wide and the rest of the window white",
        [&](int x, int y) { return inTeapotRows(y) && away(x, y) > rimWidest && !isWhite(view.frame.at(x, y)); },
        "more than 12 pixels away from the teapot the window should stay white: the rim is too wide, or paint "
        "lands elsewhere");
}

// Exercise 6: the floor is drawn partly see-through over the reflection, in a pale blue, so a
// reflection that shows beyond the floor's edges shows in the teapot's own untinted gold: gold
// whose blue is less than 40 % of its red (the floor's tint lifts it well above that).
bool untintedGold(Rgb colour) { return isGolden(colour) && colour.r > 60 && colour.b * 10 < colour.r * 4; }

void mirror(const Seen& /*seen*/, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int lit = inkedTeapotPixels(view.lit);
    check.pixels("the teapot itself stands as in the lit frame (a few pixels at its base may differ)",
                 check.litTeapotChanged(),
                 "the teapot itself should stand on the floor as it does without the stencil, but it does not" +
                     check.unchangedHint(),
                 lit / 50);
    const auto besideTheTeapot = [&](int x, int y) { return inTeapotRows(y) && !check.litTeapot(x, y); };
    const int floorAndReflection =
        check.count([&](int x, int y) { return besideTheTeapot(x, y) && !isWhite(view.frame.at(x, y)); });
    check.holds("a floor shows below the teapot", floorAndReflection > 2000,
                "a floor should show below the teapot, but there is hardly anything beside the teapot");
    // The floor over white is the floor's own colour: the most frequent colour beside the teapot.
    std::vector<std::pair<Rgb, int>> colours;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < view.frame.width; ++x) {
            const Rgb shown = view.frame.at(x, y);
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
    const int reflected = plainFloor == colours.end() ? 0 : check.count([&](int x, int y) {
        const Rgb shown = view.frame.at(x, y);
        return besideTheTeapot(x, y) && !isWhite(shown) && !near(shown, plainFloor->first, 12);
    });
    check.holds("a reflection shows in the floor", reflected > 500,
                "the teapot's reflection should show in the floor, but the floor is one plain colour");
    check.pixels(
        "nothing of the reflection shows beyond the floor (no untinted gold beside the teapot)",
        [&](int x, int y) { return besideTheTeapot(x, y) && untintedGold(view.frame.at(x, y)); },
        "the reflection should show only inside the floor, seen through it, but untinted gold shows beside the "
        "teapot: it lands beyond the floor's edges, or has no floor over it");
}

// Exercise 7's cap colour.
const Rgb capRed{204, 26, 26};

void cappedCut(const Seen& /*seen*/, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const auto isCap = [&](int x, int y) { return near(view.frame.at(x, y), capRed, 8); };
    // Where the near plane's end of a pixel's ray lies inside the teapot, an odd number of its
    // surfaces lies behind the pixel. The text is drawn over the cap.
    const auto odd = [&](int x, int y) { return check.surfaces(x, y) % 2 == 1; };
    const auto judged = [&](int x, int y) { return !isBlue(view.frame.at(x, y)); };
    const int opening = check.count([&](int x, int y) { return odd(x, y) && judged(x, y); });
    const int red = check.count(isCap);
    check.holds("a red cap fills the opening the near plane cuts", red * 2 > opening,
                "a solid red cap should fill the opening that the near plane cuts into the teapot, but hardly any "
                "red is there" +
                    check.unchangedHint());
    check.pixels(
        "the cap is red exactly where an odd number of the teapot's surfaces lies behind the pixel",
        [&](int x, int y) { return judged(x, y) && odd(x, y) != isCap(x, y); },
        check.count([&](int x, int y) { return judged(x, y) && isCap(x, y) && !odd(x, y); }) * 2 >
                check.count([&](int x, int y) { return judged(x, y) && odd(x, y) && !isCap(x, y); })
            ? "the cap should lie exactly where an odd number of the teapot's surfaces lies behind the pixel, but red "
              "shows where an even number does"
            : "the cap should lie exactly where an odd number of the teapot's surfaces lies behind the pixel, but "
              "some of those pixels are not red",
        opening / 200 + 10);
    check.pixels(
        "apart from the cap the teapot looks as in the lit frame",
        [&](int x, int y) { return !odd(x, y) && !isCap(x, y) && !sameColour(view.frame.at(x, y), view.lit.at(x, y)); },
        "apart from the cap, the teapot should look as it does without the stencil, but it does not",
        allowedDifference(view.frame));
}

} // namespace

const std::vector<Exercise>& exercises()
{
    static const std::vector<Exercise> all = {
        {1, "no stencil planes", "src/app/toolkit.cpp, initGLUT", 0, 0, true, false, false, noStencilPlanes},
        {2, "a quad through the mask", "src/render/frame.cpp, draw2", 0, 0, true, false, true, quadThroughTheMask},
        {3, "everything but the teapot", "src/render/frame.cpp, draw2", 0, 0, true, false, true, everythingButTheTeapot},
        {4, "a porthole", "src/render/frame.cpp, draw2", 0, 0, false, false, true, porthole},
        {5, "an outline", "src/render/frame.cpp, draw2", 0, 0, false, false, true, outline},
        {6, "a mirror", "src/render/frame.cpp, draw2", 40, 0, false, false, true, mirror},
        {7, "capping the cut", "src/render/frame.cpp, draw2", 0, 16, true, true, true, cappedCut},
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

bool sameColour(Rgb a, Rgb b) { return near(a, b, channelTolerance); }

int allowedDifference(const Image& picture)
{
    return static_cast<int>(picture.width * picture.height * differingShareAllowed);
}

int differingPixels(const Image& a, const Image& b, std::vector<unsigned char>* where)
{
    where->assign(static_cast<std::size_t>(a.width) * a.height, 0);
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!sameColour(a.at(x, y), b.at(x, y))) {
                (*where)[static_cast<std::size_t>(y) * a.width + x] = 1;
                ++differing;
            }
        }
    }
    return differing;
}
