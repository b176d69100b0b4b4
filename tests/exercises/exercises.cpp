// SPDX-License-Identifier: MIT
// The exercises of docs/exercises.md as the checker knows them: how to bring the program to
// each exercise's pose, and what makes an answer right, asked of what the window shows. Each
// message says what is wrong and of what kind, never what to write.
#include "exercises.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <sstream>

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

// The height of the frame being judged: the check looks at a 400 x 300 window, and once at a
// larger one of the same shape, where the overlay's lines sit at the same share of the height
// (their glyphs as tall as ever) and the teapot, the porthole and the star grow with the window.
int judgedHeight = 300;
int rowsTop() { return (14 * judgedHeight + 299) / 300 + 2; }
int rowsBottom() { return judgedHeight - (2 * judgedHeight + 299) / 300 - 14; }
bool inTeapotRows(int y) { return y >= rowsTop() && y < rowsBottom(); }
// How much larger than 400 x 300 the judged window is.
double windowScale(const View& view) { return view.frame.width / 400.0; }

// The checks of one picture, writing into its verdict.
class Checks {
  public:
    Checks(const View& view, Verdict* verdict) : view_(view), verdict_(verdict)
    {
        verdict_->wrong.assign(static_cast<std::size_t>(width()) * height(), 0);
        judgedHeight = view.frame.height;
    }
    const View& view() const { return view_; }
    int width() const { return view_.frame.width; }
    int height() const { return view_.frame.height; }
    int count(const PixelQuestion& question) const { return countWhere(width(), height(), question); }

    // A property no pixel may break (more than `tolerated` of them): where `breaks` holds, a
    // pixel breaks it. A failure adds its sentence, with the number of pixels, which it marks.
    void pixels(const std::string& property, const PixelQuestion& breaks, const std::string& failure, int tolerated = 0)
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
        return
            [this](int x, int y) { return litTeapot(x, y) && !sameColour(view_.frame.at(x, y), view_.lit.at(x, y)); };
    }
    // Why the frame may look as it does when the work is not done yet.
    std::string unchangedHint() const
    {
        return fillMismatches(view_.lit, view_.frame) == 0 ? ": the window still shows the plain black silhouette" : "";
    }
    // How many of the lit teapot's surfaces lie under a pixel (exercises that ask for it).
    int surfaces(int x, int y) const { return view_.surfaces.rgba.empty() ? 0 : view_.surfaces.at(x, y).r; }
    // The value the stencil buffer holds at a pixel at the frame's swap.
    int stencil(int x, int y) const
    {
        const std::size_t at = static_cast<std::size_t>(y) * width() + x;
        return at < view_.stencil.size() ? view_.stencil[at] : 0;
    }
    // What the stencil must hold at the swap: where `breaks` holds, a pixel breaks it.
    void stencilHolds(const std::string& property, const PixelQuestion& breaks, const std::string& failure,
                      int tolerated = 0)
    {
        pixels("at the swap the stencil holds " + property, breaks, "at the swap the stencil should hold " + failure,
               tolerated);
    }
    // With every stencil test failing (but GL_ALWAYS), what the stencil lets through must vanish:
    // the pixels `made` counts in the frame must then show otherwise. Asked at the start pose.
    void vanishesWithoutTheStencil(const Seen& seen, const PixelQuestion& made, const std::string& what)
    {
        if (&view_ != &seen.start || seen.failing.rgba.size() != view_.frame.rgba.size()) {
            return;
        }
        pixels(
            "with every stencil test failing, " + what + " vanishes",
            [&](int x, int y) { return made(x, y) && sameColour(seen.failing.at(x, y), view_.frame.at(x, y)); },
            "with every stencil test failing, " + what +
                " should vanish, as the stencil alone lets it through, but it still shows: it is painted some other "
                "way",
            count(made) / 10);
    }
    // With the stencil test held off, the frame must show what the exercise says: where `breaks`
    // holds, a pixel of it (`seen.heldOff`) does not, and all but one in a hundred of the rows
    // between the text lines must. Asked at the start pose.
    void heldOffShows(const Seen& seen, const PixelQuestion& breaks, const std::string& what)
    {
        if (&view_ != &seen.start || seen.heldOff.rgba.size() != view_.frame.rgba.size()) {
            return;
        }
        pixels("with the stencil test held off, " + what, breaks,
               "with the stencil test held off, " + what +
                   ", but it does not: what is drawn through the stencil is not what the exercise asks",
               width() * (rowsBottom() - rowsTop()) / 100);
    }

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
                    seen.output.empty()
                        ? "the program printed no error line, and its window has " + planes +
                              ": look at what the program asks the toolkit for when it makes the window"
                        : "standard output should be the one error line, but it is \"" + seen.output + "\"");
        check.holds("the window has no stencil bit-planes, as OpenGL reports them", seen.stencilBits == 0,
                    "the window still has " + planes +
                        ", as OpenGL reports them: the line and the text must come "
                        "from a window that really has none");
        if (expected != nullptr) {
            // The glyphs are bitmaps, drawn alike by every renderer and toolkit.
            check.pixels(
                "the top line reads \"Stencil Buffer Bits: 0\"",
                [&](int x, int y) {
                    return y < teapotTop && isBlue(view.frame.at(x, y)) != isBlue(expected->at(x, y));
                },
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

// How many pixels of the lit teapot's edge the stencil's mark may miss or overstep: a renderer may
// draw a few edge pixels of a mark pass otherwise than those of the lit teapot.
int markTolerance(const Checks& check)
{
    return check.count([&](int x, int y) { return check.litTeapot(x, y); }) / 100 + 20;
}

// Whether the stencil holds 0 everywhere at the swap.
bool stencilEmpty(const Checks& check)
{
    return check.count([&](int x, int y) { return check.stencil(x, y) != 0; }) == 0;
}

// The teapot's mark at the swap: 1 exactly where the lit teapot is, 0 elsewhere between the text
// lines (`alsoMarked` names the other pixels that may hold 1).
void teapotMarkOnly(Checks* check, const PixelQuestion& alsoMarked = nullptr)
{
    check->stencilHolds(
        "the teapot's mark: 1 where the lit teapot is, 0 around it",
        [&](int x, int y) {
            const int value = check->stencil(x, y);
            return inTeapotRows(y) &&
                   (check->litTeapot(x, y) ? value != 1
                                           : value != 0 && !(value == 1 && alsoMarked && alsoMarked(x, y)));
        },
        stencilEmpty(*check) ? "the teapot's mark, but it holds 0 everywhere: nothing the frame drew marked it"
                             : "the teapot's mark, 1 exactly where the lit teapot is and 0 around it, but it does not",
        markTolerance(*check));
}

// The gradient of exercise 2 at a row from the top: red at the top edge, blue at the bottom.
Rgb gradientAt(int y, int height)
{
    const double red = (static_cast<double>(height) - 0.5 - y) / height;
    return {static_cast<int>(std::lround(255.0 * red)), 0, static_cast<int>(std::lround(255.0 * (1.0 - red)))};
}

void quadThroughTheMask(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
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
    teapotMarkOnly(&check);
    check.heldOffShows(
        seen,
        [&](int x, int y) {
            const Rgb shown = seen.heldOff.at(x, y);
            return inTeapotRows(y) && !isBlue(shown) && !near(shown, gradientAt(y, view.frame.height), 4);
        },
        "the whole quad shows, over the whole window");
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return check.litTeapot(x, y); }, "the quad");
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
    teapotMarkOnly(&check);
    check.heldOffShows(
        seen,
        [&](int x, int y) {
            const Rgb shown = seen.heldOff.at(x, y);
            return inTeapotRows(y) && !isBlue(shown) && !isBlack(shown);
        },
        "the black fill covers the whole window, the teapot too");
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return inTeapotRows(y) && !check.litTeapot(x, y) && isBlack(view.frame.at(x, y)); },
        "the black fill");
}

// Exercise 4's porthole: a disc 60 pixels round the middle of the 400 x 300 window (in a larger
// window of the same shape, as much larger as the window: it is drawn in window terms), painted
// this pale blue behind the teapot; a few pixels either side of its edge are not judged, for a disc
// made of more or fewer triangles.
constexpr double portholeRadius = 60.0;
constexpr double portholeMargin = 3.0;
const Rgb portholeBlue{204, 229, 255};
// How far a pixel's centre lies from the window's, where the porthole's disc is centred.
double fromWindowCentre(const View& view, int x, int y)
{
    return std::hypot(x + 0.5 - view.frame.width / 2.0, y + 0.5 - view.frame.height / 2.0);
}
bool insidePorthole(const View& view, int x, int y)
{
    return fromWindowCentre(view, x, y) < portholeRadius * windowScale(view) - portholeMargin;
}
bool outsidePorthole(const View& view, int x, int y)
{
    return fromWindowCentre(view, x, y) > portholeRadius * windowScale(view) + portholeMargin;
}

// How many pixels of the porthole's mark a renderer may set otherwise near the disc's edge, where
// a triangle's edge passes right through a pixel's middle.
int portholeTolerance(const View& view)
{
    return countWhere(view.frame.width, view.frame.height, [&](int x, int y) { return insidePorthole(view, x, y); }) /
               500 +
           10;
}

void porthole(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    // The disc painted where the teapot should be too: the disc's depth hid the teapot behind it.
    const int teapotInside =
        check.count([&](int x, int y) { return insidePorthole(view, x, y) && check.litTeapot(x, y); });
    const int hidden = check.count([&](int x, int y) {
        return insidePorthole(view, x, y) && check.litTeapot(x, y) && near(view.frame.at(x, y), portholeBlue, 8);
    });
    const std::string hint = hidden * 10 > teapotInside * 9
                                 ? ": the disc hides the teapot, as if something in front of it were in the way"
                                 : check.unchangedHint();
    // A renderer may draw a few of the teapot's edge pixels otherwise over the disc than over white.
    const int edgeTolerance = check.count([&](int x, int y) { return insidePorthole(view, x, y); }) / 500;
    check.pixels(
        "inside the disc the lit teapot shows as in the lit frame",
        [&](int x, int y) {
            return insidePorthole(view, x, y) && check.litTeapot(x, y) &&
                   !sameColour(view.frame.at(x, y), view.lit.at(x, y));
        },
        "inside the porthole, 60 pixels round the middle of the window, the lit teapot should show as it does "
        "without the stencil, but it does not" +
            hint,
        edgeTolerance);
    check.pixels(
        "inside the disc, around the teapot, the porthole is pale blue",
        [&](int x, int y) {
            return insidePorthole(view, x, y) && inTeapotRows(y) && !check.litTeapot(x, y) &&
                   !near(view.frame.at(x, y), portholeBlue, 8);
        },
        "inside the porthole, where the teapot is not, the disc should be pale blue (0.8, 0.9, 1), but it is not",
        edgeTolerance);
    check.pixels(
        "outside the disc the window stays white",
        [&](int x, int y) { return outsidePorthole(view, x, y) && inTeapotRows(y) && !isWhite(view.frame.at(x, y)); },
        "outside the porthole the window should stay white, but something shows there");
    check.stencilHolds(
        "the porthole's mark: 1 inside the disc, 0 outside it",
        [&](int x, int y) {
            const int value = check.stencil(x, y);
            return (insidePorthole(view, x, y) && value != 1) || (outsidePorthole(view, x, y) && value != 0);
        },
        stencilEmpty(check) ? "the porthole's mark, but it holds 0 everywhere: nothing the frame drew marked it"
                            : "the porthole's mark, 1 inside the disc and 0 outside it, but it does not",
        portholeTolerance(view));
    check.heldOffShows(
        seen,
        [&](int x, int y) { return check.litTeapot(x, y) && !sameColour(seen.heldOff.at(x, y), view.lit.at(x, y)); },
        "the whole lit teapot shows, its handle and spout beyond the disc too");
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return insidePorthole(view, x, y) && inTeapotRows(y); }, "the porthole");
}

// Exercise 5's rim: the pixels round the teapot within this many pixels of it may be black;
// those just beside it must be.
constexpr int rimWidest = 12;

// How far each pixel lies from the lit teapot, counted in steps to a neighbour (diagonals too),
// up to `farthest` + 1 for any farther.
std::vector<int> distanceFromTheTeapot(const Checks& check, int farthest)
{
    const int width = check.width(), height = check.height();
    std::vector<int> distance(static_cast<std::size_t>(width) * height, farthest + 1);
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
    return distance;
}

// With the stencil test held off, an outline's pass lands over the lit teapot too: at least a
// tenth of its pixels then show the outline's colours (`outlined`). Asked at the start pose.
void overTheTeapotWithout(Checks* check, const Seen& seen, const std::function<bool(Rgb)>& outlined,
                          const std::string& what)
{
    if (seen.heldOff.rgba.size() != seen.start.frame.rgba.size() || check->width() != seen.start.frame.width ||
        &check->view() != &seen.start) {
        return;
    }
    const int teapot = check->count([&](int x, int y) { return check->litTeapot(x, y); });
    const int covered =
        check->count([&](int x, int y) { return check->litTeapot(x, y) && outlined(seen.heldOff.at(x, y)); });
    check->holds("with the stencil test held off, " + what + " lands over the lit teapot too", covered * 10 >= teapot,
                 "with the stencil test held off, " + what +
                     " should land over the lit teapot too, but it does not: it is kept off the teapot some other way "
                     "than by the stencil");
}

// What every outline exercise asks besides its outlines: the lit teapot as in the lit frame
// inside them, and nothing more than 12 pixels away from the teapot; `outlines` names them, and
// `are` is the verb that goes with the name.
template <typename Away>
void outlinedTeapot(Checks* check, const View& view, const Away& away, const std::string& outlines,
                    const std::string& are)
{
    check->pixels("the lit teapot shows as in the lit frame", check->litTeapotChanged(),
                  "the lit teapot should show inside its " + outlines +
                      " as it does without the stencil, but it does not" + check->unchangedHint());
    check->pixels(
        "the " + outlines + " " + are + " at most 12 pixels wide and the rest of the window white",
        [&](int x, int y) { return inTeapotRows(y) && away(x, y) > rimWidest && !isWhite(view.frame.at(x, y)); },
        "more than 12 pixels away from the teapot the window should stay white: the " + outlines + " " + are +
            " too wide, or paint lands elsewhere");
}

void outline(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int width = view.frame.width;
    const std::vector<int> distance = distanceFromTheTeapot(check, rimWidest);
    const auto away = [&](int x, int y) { return distance[static_cast<std::size_t>(y) * width + x]; };
    const auto beside = [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 1; };
    check.pixels(
        "a black rim runs round the teapot: nine in ten of the pixels beside it are black",
        [&](int x, int y) { return beside(x, y) && !isBlack(view.frame.at(x, y)); },
        "a black rim should run all round the teapot, but pixels just beside it are not black",
        check.count(beside) / 10);
    outlinedTeapot(&check, view, away, "rim", "is");
    // The rim's own pass may mark where it lands, or leave the stencil as it found it.
    const auto rim = [&](int x, int y) {
        return inTeapotRows(y) && away(x, y) >= 1 && away(x, y) <= rimWidest && isBlack(view.frame.at(x, y));
    };
    teapotMarkOnly(&check, rim);
    check.vanishesWithoutTheStencil(seen, rim, "the rim");
    overTheTeapotWithout(
        &check, seen, [](Rgb shown) { return isBlack(shown); }, "the black");
}

// Exercise 6: the floor is drawn partly see-through over the reflection, in a pale blue, so a
// reflection that shows beyond the floor's edges shows in the teapot's own untinted gold: gold
// whose blue is less than 40 % of its red (the floor's tint lifts it well above that).
bool untintedGold(Rgb colour) { return isGolden(colour) && colour.r > 60 && colour.b * 10 < colour.r * 4; }

void mirror(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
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
    for (int y = rowsTop(); y < rowsBottom(); ++y) {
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
    const auto reflection = [&](int x, int y) {
        const Rgb shown = view.frame.at(x, y);
        return plainFloor != colours.end() && besideTheTeapot(x, y) && !isWhite(shown) &&
               !near(shown, plainFloor->first, 12);
    };
    check.stencilHolds(
        "the floor's mark wherever the reflection shows, and no mark where the window is white",
        [&](int x, int y) {
            return inTeapotRows(y) && (check.stencil(x, y) == 0 ? reflection(x, y) : isWhite(view.frame.at(x, y)));
        },
        stencilEmpty(check)
            ? "the floor's mark, but it holds 0 everywhere: nothing the frame drew marked it"
            : "the floor's mark wherever the reflection shows, and none beyond the floor, but it does not",
        reflected / 50 + 20);
    check.vanishesWithoutTheStencil(seen, reflection, "the reflection");
    if (&view == &seen.start) {
        const int beyond =
            check.count([&](int x, int y) { return besideTheTeapot(x, y) && untintedGold(seen.heldOff.at(x, y)); });
        check.holds("with the stencil test held off, the reflection shows beyond the floor's edges", beyond > 100,
                    "with the stencil test held off, the reflection should show beyond the floor's edges (the floor is "
                    "narrower than the teapot), but it does not: it is kept inside the floor some other way");
    }
    check.pixels(
        "nothing of the reflection shows beyond the floor (no untinted gold beside the teapot)",
        [&](int x, int y) { return besideTheTeapot(x, y) && untintedGold(view.frame.at(x, y)); },
        "the reflection should show only inside the floor, seen through it, but untinted gold shows beside the "
        "teapot: it lands beyond the floor's edges, or has no floor over it");
}

// Exercise 7's cap colour.
const Rgb capRed{204, 26, 26};

void cappedCut(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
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
    check.stencilHolds(
        "the parity of the teapot's surfaces in bit 0: 1 where an odd number lies behind the pixel, 0 where an even "
        "number does",
        [&](int x, int y) { return (check.stencil(x, y) & 1) != (odd(x, y) ? 1 : 0); },
        stencilEmpty(check)
            ? "the parity of the teapot's surfaces in bit 0, but it holds 0 everywhere: nothing the frame drew "
              "changed it"
            : "the parity of the teapot's surfaces in bit 0, 1 where an odd number lies behind the pixel, but it "
              "does not",
        opening / 200 + 10);
    check.vanishesWithoutTheStencil(seen, isCap, "the cap");
    check.pixels(
        "apart from the cap the teapot looks as in the lit frame",
        [&](int x, int y) { return !odd(x, y) && !isCap(x, y) && !sameColour(view.frame.at(x, y), view.lit.at(x, y)); },
        "apart from the cap, the teapot should look as it does without the stencil, but it does not",
        allowedDifference(view.frame));
}

// Exercise 8's colours of 1, 2, 3, 4 and 5 or more surfaces, as the lesson's depth complexity
// picture has them.
const Rgb countColours[] = {{255, 237, 160}, {254, 178, 76}, {253, 141, 60}, {240, 59, 32}, {189, 0, 38}};
constexpr int countColourTolerance = 8;

// Which count a colour stands for: 0 for white, 1 to 5 for the colours, -1 for none of them.
int countShownBy(Rgb colour)
{
    if (isWhite(colour)) {
        return 0;
    }
    for (int count = 1; count <= 5; ++count) {
        if (near(colour, countColours[count - 1], countColourTolerance)) {
            return count;
        }
    }
    return -1;
}

void depthComplexity(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const auto judged = [&](int x, int y) { return !isBlue(view.frame.at(x, y)); };
    const auto counted = [&](int x, int y) { return std::min(check.surfaces(x, y), 5); };
    const auto wrong = [&](int x, int y) { return judged(x, y) && countShownBy(view.frame.at(x, y)) != counted(x, y); };
    const int fewer = check.count([&](int x, int y) {
        const int shown = countShownBy(view.frame.at(x, y));
        return wrong(x, y) && shown >= 0 && shown < counted(x, y);
    });
    const int more =
        check.count([&](int x, int y) { return wrong(x, y) && countShownBy(view.frame.at(x, y)) > counted(x, y); });
    const int teapot = check.count([&](int x, int y) { return counted(x, y) > 0; });
    check.pixels(
        "each pixel shows the colour of the number of the teapot's surfaces under it (1, 2, 3, 4, 5 or more), white "
        "where there is none",
        wrong,
        fewer > 2 * more ? "the colours show fewer surfaces than lie under the pixels: not every surface was counted" +
                               check.unchangedHint()
        : more > 2 * fewer ? "the colours show more surfaces than lie under the pixels"
                           : "each pixel should show the colour of the number of the teapot's surfaces under it, but "
                             "some show another colour" +
                                 check.unchangedHint(),
        teapot / 200 + 10);
    const int under = check.count([&](int x, int y) { return check.stencil(x, y) < check.surfaces(x, y); });
    const int over = check.count([&](int x, int y) { return check.stencil(x, y) > check.surfaces(x, y); });
    check.stencilHolds(
        "at each pixel the number of the teapot's surfaces under it",
        [&](int x, int y) { return check.stencil(x, y) != std::min(check.surfaces(x, y), 255); },
        stencilEmpty(check) ? "the number of the teapot's surfaces under each pixel, but it holds 0 everywhere: "
                              "nothing the frame drew counted them there"
        : under > 2 * over  ? "the number of the teapot's surfaces under each pixel, but it holds fewer: not every "
                              "surface was counted"
        : over > 2 * under  ? "the number of the teapot's surfaces under each pixel, but it holds more"
                            : "the number of the teapot's surfaces under each pixel, but it holds other numbers",
        teapot / 200 + 10);
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return judged(x, y) && counted(x, y) > 0; }, "the counts' colours");
    check.heldOffShows(
        seen,
        [&](int x, int y) {
            return inTeapotRows(y) && !isBlue(seen.heldOff.at(x, y)) && countShownBy(seen.heldOff.at(x, y)) < 1;
        },
        "the counts' colours cover the whole window");
}

// Exercise 9: two outlines round the lit teapot, the red one right beside it inside the black.
const Rgb outlineRed{230, 26, 26};

// Whether the stencil at the swap holds a mark nowhere but on the lit teapot (a few pixels
// aside): then no outline pass changed it.
bool markKeptAlone(const View& view)
{
    if (view.stencil.size() != view.frame.rgba.size() / 4) {
        return false;
    }
    int strays = 0;
    for (int y = rowsTop(); y < rowsBottom(); ++y) {
        for (int x = 0; x < view.frame.width; ++x) {
            const bool marked = view.stencil[static_cast<std::size_t>(y) * view.frame.width + x] != 0;
            strays += marked && !isInk(view.lit.at(x, y)) ? 1 : 0;
        }
    }
    return strays <= 50;
}

void outlineThatKeepsItsMark(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int width = view.frame.width;
    const std::vector<int> distance = distanceFromTheTeapot(check, rimWidest);
    const auto away = [&](int x, int y) { return distance[static_cast<std::size_t>(y) * width + x]; };
    const auto beside = [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 1; };
    const int blackBeside = check.count([&](int x, int y) { return beside(x, y) && isBlack(view.frame.at(x, y)); });
    check.pixels(
        "right beside the teapot the red outline shows: nine in ten of the pixels there are red",
        [&](int x, int y) { return beside(x, y) && !near(view.frame.at(x, y), outlineRed, 24); },
        blackBeside * 2 > check.count(beside)
            ? markKeptAlone(view)
                  ? "right beside the teapot the red outline should show, but the black one is there instead: the "
                    "stencil kept the teapot's mark alone, so the depth test turned the red lines away where the "
                    "black lines drawn before them had left their depths"
                  : "right beside the teapot the red outline should show, but the black one is there instead: where "
                    "the red outline was drawn, what its test asks of the stencil no longer held"
            : "right beside the teapot the red outline should show, but pixels there are not red",
        check.count(beside) / 10);
    const auto band = [&](int x, int y) { return inTeapotRows(y) && away(x, y) == 3; };
    check.pixels(
        "outside the red outline the black one shows: nine in ten of the pixels 3 away from the teapot are black",
        [&](int x, int y) { return band(x, y) && !isBlack(view.frame.at(x, y)); },
        "a black outline should run round the red one, but pixels 3 away from the teapot are not black",
        check.count(band) / 10);
    outlinedTeapot(&check, view, away, "outlines", "are");
    teapotMarkOnly(&check);
    check.vanishesWithoutTheStencil(
        seen,
        [&](int x, int y) {
            return inTeapotRows(y) && away(x, y) >= 1 && away(x, y) <= rimWidest && !isWhite(view.frame.at(x, y));
        },
        "the outlines");
    overTheTeapotWithout(
        &check, seen, [](Rgb shown) { return isBlack(shown) || near(shown, outlineRed, 24); }, "the outlines");
}

// Exercise 10's star: five points 100 pixels from the middle of the 400 x 300 window (as much
// more in a larger one of the same shape), the first straight up, joined every second one;
// filled green by the even-odd rule, a few pixels either side of its edges not judged.
constexpr double starRadius = 100.0;
constexpr double starMargin = 2.0;
const Rgb starGreen{26, 153, 51};

struct Star {
    double x[5], y[5]; // window pixels, y from the top, in the order the path takes them
    explicit Star(int width, int height)
    {
        const int order[] = {0, 2, 4, 1, 3};
        for (int i = 0; i < 5; ++i) {
            const double angle = 3.14159265358979 / 2.0 + order[i] * 2.0 * 3.14159265358979 / 5.0;
            x[i] = width / 2.0 + starRadius * width / 400.0 * std::cos(angle);
            y[i] = height / 2.0 - starRadius * width / 400.0 * std::sin(angle);
        }
    }
    // How many times a ray from the point to the right crosses the path: odd inside.
    int crossings(double px, double py) const
    {
        int crossed = 0;
        for (int i = 0; i < 5; ++i) {
            const int j = (i + 1) % 5;
            if ((y[i] > py) != (y[j] > py) && px < x[i] + (py - y[i]) * (x[j] - x[i]) / (y[j] - y[i])) {
                ++crossed;
            }
        }
        return crossed;
    }
    double fromEdges(double px, double py) const
    {
        double nearest = 1e9;
        for (int i = 0; i < 5; ++i) {
            const int j = (i + 1) % 5;
            const double dx = x[j] - x[i], dy = y[j] - y[i];
            const double t = std::clamp(((px - x[i]) * dx + (py - y[i]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(px - x[i] - t * dx, py - y[i] - t * dy));
        }
        return nearest;
    }
};

void starByParity(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const Star star(view.frame.width, view.frame.height);
    const auto judged = [&](int x, int y) { return inTeapotRows(y) && star.fromEdges(x + 0.5, y + 0.5) > starMargin; };
    const auto inside = [&](int x, int y) { return star.crossings(x + 0.5, y + 0.5) % 2 == 1; };
    // The pentagon in the middle: inside the star's outline, but crossed twice.
    const auto middle = [&](int x, int y) {
        return !inside(x, y) && fromWindowCentre(view, x, y) < 30.0 * windowScale(view);
    };
    const int middleFilled = check.count(
        [&](int x, int y) { return judged(x, y) && middle(x, y) && near(view.frame.at(x, y), starGreen, 8); });
    check.pixels(
        "the star's points are green",
        [&](int x, int y) { return judged(x, y) && inside(x, y) && !near(view.frame.at(x, y), starGreen, 8); },
        "the star's five points should be green, but some of their pixels are not" + check.unchangedHint());
    check.pixels(
        "everything else, the pentagon in the star's middle too, stays white",
        [&](int x, int y) { return judged(x, y) && !inside(x, y) && !isWhite(view.frame.at(x, y)); },
        middleFilled > 100
            ? "the pentagon in the middle of the star should stay white, as the even-odd rule leaves it, but "
              "it is filled"
            : "around the star the window should stay white, but something shows there");
    check.stencilHolds(
        "the star's parity in bit 0: 1 inside its points, 0 in the pentagon and around the star",
        [&](int x, int y) { return judged(x, y) && (check.stencil(x, y) & 1) != (inside(x, y) ? 1 : 0); },
        stencilEmpty(check)
            ? "the star's parity in bit 0, but it holds 0 everywhere: nothing the frame drew changed it"
            : "the star's parity in bit 0, 1 inside its points and 0 in the pentagon and around the star, but it "
              "does not");
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return judged(x, y) && inside(x, y); }, "the star's green");
    check.heldOffShows(
        seen, [&](int x, int y) { return judged(x, y) && middle(x, y) && !near(seen.heldOff.at(x, y), starGreen, 8); },
        "the fan's green covers the pentagon in the middle too");
}

// Exercise 11: the bar beside the teapot, the floor under it, and the bar's shadow from the
// program's light, on the floor and on the teapot. The geometry is the exercise's, in the
// teapot's own space; the lit frame's depths and modelview matrix place the teapot's surfaces
// and the bar in the eye's space, where the light stands at (0, 0, 20).
struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

const Vec shadowBar[4] = {{-2.0, 1.0, -1.0}, {-1.6, 1.0, -1.0}, {-1.6, 1.0, 1.8}, {-2.0, 1.0, 1.8}};
constexpr double floorLevel = -0.75, floorHalfSide = 2.5;
const Rgb floorGrey{191, 191, 191};
const Vec lightInEye{0.0, 0.0, 20.0};
// The program's projection (gl_setup.cpp): 60 degrees high, near 1, far 1000.
constexpr double fieldOfViewY = 60.0, nearPlane = 1.0, farPlane = 1000.0;
constexpr int shadowMargin = 3;

Rgb halved(Rgb colour) { return {colour.r / 2, colour.g / 2, colour.b / 2}; }

void shadowVolume(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int width = view.frame.width, height = view.frame.height;
    if (view.modelview.size() != 16 || view.depth.size() != static_cast<std::size_t>(width) * height) {
        check.holds("the lit frame's depths were read", false, "the check could not read the lit frame's depths");
        return;
    }
    const auto toEye = [&](Vec p) {
        const std::vector<double>& m = view.modelview;
        return Vec{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                   m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    };
    const double tanHalf = std::tan(fieldOfViewY / 2.0 * 3.14159265358979 / 180.0);
    const double aspect = static_cast<double>(width) / height;
    // The eye's ray through a pixel's middle (at z = -1), and the point of the window depth d on it.
    const auto ray = [&](int x, int y) {
        return Vec{(2.0 * (x + 0.5) / width - 1.0) * tanHalf * aspect, (1.0 - 2.0 * (y + 0.5) / height) * tanHalf,
                   -1.0};
    };
    const auto atDepth = [&](int x, int y, double d) {
        const double zNdc = 2.0 * d - 1.0;
        const double distance = 2.0 * farPlane * nearPlane / ((farPlane + nearPlane) - zNdc * (farPlane - nearPlane));
        return ray(x, y) * distance;
    };
    Vec bar[4];
    for (int i = 0; i < 4; ++i) {
        bar[i] = toEye(shadowBar[i]);
    }
    const Vec barNormal = cross(bar[1] - bar[0], bar[3] - bar[0]);
    // Whether the segment from a point to the light passes through the bar.
    const auto inShadow = [&](Vec p) {
        const double along = dot(barNormal, lightInEye - p);
        if (std::abs(along) < 1e-12) {
            return false;
        }
        const double t = dot(barNormal, bar[0] - p) / along;
        if (t <= 0.0 || t >= 1.0) {
            return false;
        }
        const Vec hit = p + (lightInEye - p) * t;
        for (int i = 0; i < 4; ++i) {
            if (dot(cross(bar[(i + 1) % 4] - bar[i], hit - bar[i]), barNormal) < 0.0) {
                return false;
            }
        }
        return true;
    };
    // Whether the eye sees the bar at a pixel: its ray meets the bar's quad.
    const auto onCard = [&](int x, int y) {
        const Vec direction = ray(x, y);
        const double along = dot(barNormal, direction);
        if (std::abs(along) < 1e-12) {
            return false;
        }
        const Vec hit = direction * (dot(barNormal, bar[0]) / along);
        for (int i = 0; i < 4; ++i) {
            if (dot(cross(bar[(i + 1) % 4] - bar[i], hit - bar[i]), barNormal) < 0.0) {
                return false;
            }
        }
        return true;
    };
    // What each pixel shows apart from the bar: 1 the teapot, 2 the floor, 0 neither; and whether
    // that surface lies in the bar's shadow.
    const Vec floorPoint = toEye({0.0, floorLevel, 0.0});
    const Vec floorNormal = toEye({0.0, floorLevel + 1.0, 0.0}) - floorPoint;
    const Vec floorAcross = toEye({1.0, floorLevel, 0.0}) - floorPoint;
    const Vec floorDeep = toEye({0.0, floorLevel, 1.0}) - floorPoint;
    std::vector<int> surface(static_cast<std::size_t>(width) * height, 0);
    std::vector<int> shaded(surface.size(), 0), barSeen(surface.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            barSeen[at] = onCard(x, y) ? 1 : 0;
            Vec point{0, 0, 0};
            if (check.litTeapot(x, y) && view.depth[at] < 1.0) {
                surface[at] = 1;
                point = atDepth(x, y, view.depth[at]);
            } else {
                const Vec direction = ray(x, y);
                const double along = dot(floorNormal, direction);
                if (std::abs(along) > 1e-12) {
                    const double t = dot(floorNormal, floorPoint) / along;
                    const Vec hit = direction * t;
                    const double across = dot(hit - floorPoint, floorAcross), deep = dot(hit - floorPoint, floorDeep);
                    if (t > 0.0 && std::abs(across) < floorHalfSide && std::abs(deep) < floorHalfSide) {
                        surface[at] = 2;
                        point = hit;
                    }
                }
            }
            shaded[at] = surface[at] != 0 && inShadow(point) ? 1 : 0;
        }
    }
    // Judged where nothing changes within a few pixels: not the bar, nor the edges of the
    // shadow, the teapot or the floor, nor the text.
    const auto judged = [&](int x, int y) {
        if (!inTeapotRows(y) || isBlue(view.frame.at(x, y))) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        for (int dy = -shadowMargin; dy <= shadowMargin; ++dy) {
            for (int dx = -shadowMargin; dx <= shadowMargin; ++dx) {
                const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                const std::size_t neighbour = static_cast<std::size_t>(ny) * width + nx;
                if (barSeen[neighbour] != 0 || surface[neighbour] != surface[at] || shaded[neighbour] != shaded[at]) {
                    return false;
                }
            }
        }
        return true;
    };
    const auto expectedAt = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        const Rgb unshaded = surface[at] == 1 ? view.lit.at(x, y) : surface[at] == 2 ? floorGrey : Rgb{255, 255, 255};
        return shaded[at] != 0 ? halved(unshaded) : unshaded;
    };
    const auto isShaded = [&](int x, int y) { return shaded[static_cast<std::size_t>(y) * width + x] != 0; };
    const auto onFloor = [&](int x, int y) { return surface[static_cast<std::size_t>(y) * width + x] == 2; };
    const int shadow = check.count([&](int x, int y) { return judged(x, y) && isShaded(x, y); });
    check.holds("the bar's shadow falls where the check finds it", shadow > 100,
                "the check finds hardly any of the bar's shadow in view: the pose is not the exercise's");
    check.pixels(
        "the floor shows, grey, where the bar's shadow does not fall on it",
        [&](int x, int y) {
            return judged(x, y) && onFloor(x, y) && !isShaded(x, y) && !near(view.frame.at(x, y), floorGrey, 12);
        },
        "the floor should show in grey under the teapot, but some of it is not there, or darkened where no shadow "
        "falls" +
            check.unchangedHint(),
        check.count([&](int x, int y) { return judged(x, y) && onFloor(x, y); }) / 100);
    check.pixels(
        "in the bar's shadow the floor and the teapot are half as bright",
        [&](int x, int y) {
            return judged(x, y) && isShaded(x, y) && !near(view.frame.at(x, y), expectedAt(x, y), 16);
        },
        "where the bar's shadow falls, on the floor and on the teapot, they should be half as bright, but they "
        "are not",
        shadow / 20);
    check.pixels(
        "out of the shadow the teapot is as in the lit frame, and around the floor the window is white",
        [&](int x, int y) {
            return judged(x, y) && !isShaded(x, y) && !onFloor(x, y) &&
                   !near(view.frame.at(x, y), expectedAt(x, y), 16);
        },
        "out of the bar's shadow the teapot should look as it does without the stencil, and the window around the "
        "floor white, but something is darker or painted there",
        check.count([&](int x, int y) { return judged(x, y) && !onFloor(x, y); }) / 200);
    check.stencilHolds(
        "a count above 0 exactly where the bar's shadow falls, and 0 out of it",
        [&](int x, int y) { return judged(x, y) && (check.stencil(x, y) != 0) != isShaded(x, y); },
        stencilEmpty(check) ? "a count above 0 where the bar's shadow falls, but it holds 0 everywhere: nothing the "
                              "frame drew counted there"
                            : "a count above 0 exactly where the bar's shadow falls and 0 out of it, but it does not",
        shadow / 20);
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return judged(x, y) && isShaded(x, y); }, "the shadow");
    check.heldOffShows(
        seen,
        [&](int x, int y) {
            return judged(x, y) && !isShaded(x, y) && !near(seen.heldOff.at(x, y), halved(expectedAt(x, y)), 16);
        },
        "the half-strength black darkens the whole window, out of the shadow too");
}

// Exercise 12: the porthole of exercise 4 in one bit, the teapot's mark in another.
void twoMasks(const Seen& seen, const View& view, const Image* /*expected*/, Verdict* verdict)
{
    Checks check(view, verdict);
    const int teapotInside =
        check.count([&](int x, int y) { return insidePorthole(view, x, y) && check.litTeapot(x, y); });
    const int blackInside = check.count([&](int x, int y) {
        return insidePorthole(view, x, y) && check.litTeapot(x, y) && isBlack(view.frame.at(x, y));
    });
    check.pixels(
        "inside the porthole the lit teapot shows as in the lit frame",
        [&](int x, int y) {
            return insidePorthole(view, x, y) && check.litTeapot(x, y) &&
                   !sameColour(view.frame.at(x, y), view.lit.at(x, y));
        },
        blackInside * 10 > teapotInside * 9
            ? "inside the porthole the lit teapot should show, but the black silhouette is there instead: the "
              "porthole's mark is not in the stencil where the teapot is, or nothing marks it yet"
            : "inside the porthole, 60 pixels round the middle of the window, the lit teapot should show as it does "
              "without the stencil, but it does not" +
                  check.unchangedHint(),
        teapotInside / 500);
    check.pixels(
        "outside the porthole the teapot is a black silhouette",
        [&](int x, int y) {
            return outsidePorthole(view, x, y) && check.litTeapot(x, y) && !isBlack(view.frame.at(x, y));
        },
        "outside the porthole the teapot should be a black silhouette, but it is not");
    check.pixels(
        "around the teapot the window stays white",
        [&](int x, int y) { return inTeapotRows(y) && !check.litTeapot(x, y) && !isWhite(view.frame.at(x, y)); },
        "around the teapot the window should stay white: paint may land only where the teapot's mark is");
    check.stencilHolds(
        "the porthole's mark in bit 1: set inside the disc, clear outside it",
        [&](int x, int y) {
            const bool bit = (check.stencil(x, y) & 2) != 0;
            return (insidePorthole(view, x, y) && !bit) || (outsidePorthole(view, x, y) && bit);
        },
        stencilEmpty(check)
            ? "the porthole's mark in bit 1, but it holds 0 everywhere: nothing the frame drew marked it"
            : "the porthole's mark in bit 1, set inside the disc and clear outside it, but it does not",
        portholeTolerance(view));
    check.stencilHolds(
        "the teapot's mark in bit 0: set where the lit teapot is, clear around it",
        [&](int x, int y) { return inTeapotRows(y) && ((check.stencil(x, y) & 1) != 0) != check.litTeapot(x, y); },
        "the teapot's mark in bit 0, set where the lit teapot is and clear around it, but it does not",
        markTolerance(check));
    check.vanishesWithoutTheStencil(
        seen, [&](int x, int y) { return check.litTeapot(x, y); }, "the teapot");
    if (&view == &seen.start) {
        const int litWithout = check.count([&](int x, int y) {
            return check.litTeapot(x, y) && sameColour(seen.heldOff.at(x, y), view.lit.at(x, y));
        });
        const int blackWithout =
            check.count([&](int x, int y) { return check.litTeapot(x, y) && isBlack(seen.heldOff.at(x, y)); });
        check.heldOffShows(
            seen,
            [&](int x, int y) {
                const Rgb shown = seen.heldOff.at(x, y);
                return check.litTeapot(x, y) &&
                       !(blackWithout > litWithout ? isBlack(shown) : sameColour(shown, view.lit.at(x, y)));
            },
            "the porthole no longer shows: the teapot looks alike inside it and out of it");
    }
}

// One drawing call of a frame as the trace library noted it, or one clear.
struct NotedCall {
    bool clear = false;
    std::map<std::string, long> values;
    long operator[](const std::string& name) const
    {
        const auto found = values.find(name);
        return found == values.end() ? -1 : found->second;
    }
};

std::vector<NotedCall> notedCalls(const std::string& calls)
{
    std::vector<NotedCall> noted;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        NotedCall call;
        call.clear = kind == "clear";
        for (std::string word; words >> word;) {
            const std::size_t equals = word.find('=');
            if (equals != std::string::npos) {
                call.values[word.substr(0, equals)] = std::strtol(word.c_str() + equals + 1, nullptr, 0);
            }
        }
        noted.push_back(call);
    }
    return noted;
}

// GL's values for the operations and faces the lessons name.
constexpr long glIncr = 0x1E02, glDecr = 0x1E03, glInvert = 0x150A, glReplace = 0x1E01, glAlways = 0x0207,
               glNever = 0x0200, glFront = 0x0404, glBack = 0x0405, stencilBufferBit = 0x400;

// A drawing call that meets the stencil test and may change what the stencil holds by `op`
// where its fragments land (on the path the depth test leaves them).
bool drawsWith(const NotedCall& call, long op)
{
    return !call.clear && call["stencil"] == 1 && call["writemask"] != 0 && call["func"] != glNever &&
           (call["zpass"] == op || (call["depthtest"] == 1 && call["zfail"] == op));
}

// The GL state a frame leaves, by name, and the words for it.
std::map<std::string, std::string> stateLines(const std::string& text)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            lines[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return lines;
}

const std::pair<const char*, const char*> stateNames[] = {
    {"stencil-writemask", "the stencil's write mask"},
    {"stencil-test", "the stencil test"},
    {"stencil-clear", "the stencil's clear value"},
    {"colour-writemask", "the colour write mask"},
    {"depth-writemask", "the depth write mask"},
    {"depth-test", "the depth test"},
    {"depth-func", "the depth function"},
    {"lighting", "lighting"},
    {"colour-material", "colour material"},
    {"blend", "blending"},
    {"cull-face", "face culling"},
    {"polygon-mode", "the polygon mode"},
    {"line-width", "the line width"},
    {"matrix-mode", "the matrix mode"},
    {"clear-colour", "the clear colour"},
    {"shade-model", "the shading model"},
};

} // namespace

const std::vector<Exercise>& exercises()
{
    static const std::vector<Exercise> all = {
        {1, "no stencil planes", "src/app/toolkit.cpp, initGLUT", 0, 0, true, false, false, noStencilPlanes},
        {2, "a quad through the mask", "src/render/frame.cpp, draw2", 0, 0, true, false, true, quadThroughTheMask},
        {3, "everything but the teapot", "src/render/frame.cpp, draw2", 0, 0, true, false, true,
         everythingButTheTeapot},
        {4, "a porthole", "src/render/frame.cpp, draw2", 0, 0, false, false, true, porthole},
        {5, "an outline", "src/render/frame.cpp, draw2", 0, 0, false, false, true, outline},
        {6, "a mirror", "src/render/frame.cpp, draw2", 40, 0, false, false, true, mirror},
        {7, "capping the cut", "src/render/frame.cpp, draw2", 0, 16, true, true, true, cappedCut},
        {8, "depth complexity", "src/render/frame.cpp, draw2", 0, 16, true, true, true, depthComplexity},
        {9, "an outline that keeps its mark", "src/render/frame.cpp, draw2", 0, 0, false, false, true,
         outlineThatKeepsItsMark},
        {10, "a star by parity", "src/render/frame.cpp, draw2", 0, 0, true, false, true, starByParity},
        {11, "a shadow volume", "src/render/frame.cpp, draw2", 40, 0, false, true, true, shadowVolume},
        {12, "two masks in one buffer", "src/render/frame.cpp, draw2", 0, 0, false, false, true, twoMasks},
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

void judgeWhatTheFrameLeaves(const Exercise& exercise, const Seen& seen, const View& view, Verdict* verdict)
{
    const auto holds = [&](const std::string& property, bool holds, const std::string& failure) {
        verdict->checked.push_back(property);
        if (!holds) {
            verdict->solved = false;
            verdict->missing.push_back(failure);
        }
    };
    // The state the frame leaves for the next: as the lit frame left it.
    const std::map<std::string, std::string> before = stateLines(seen.litLeftState), after = stateLines(view.leftState);
    std::string changed;
    for (const auto& [name, words] : stateNames) {
        const auto was = before.find(name), is = after.find(name);
        if (was != before.end() && is != after.end() && was->second != is->second) {
            changed += std::string(changed.empty() ? "" : "; ") + words + " (" + was->second + " before the frame, " +
                       is->second + " after it)";
        }
    }
    holds("the frame leaves the GL state as the lit frame leaves it", !before.empty() && changed.empty(),
          before.empty() ? "the check could not read the GL state the frames leave"
                         : "the frame leaves GL state behind that the next frame meets: " + changed);
    const std::vector<NotedCall> calls = notedCalls(view.calls);
    const auto stencilClear = std::find_if(calls.begin(), calls.end(), [](const NotedCall& call) {
        return call.clear && (call["mask"] & stencilBufferBit) != 0;
    });
    if (exercise.number != 1) {
        holds("the frame's clear clears every bit-plane of the stencil",
              stencilClear != calls.end() && (*stencilClear)["writemask"] == 255,
              stencilClear == calls.end()
                  ? "the frame does not clear the stencil buffer: old marks outlive their frame"
                  : "the frame's clear meets a write mask that keeps some of the stencil's bit-planes from being "
                    "cleared (" +
                        std::to_string((*stencilClear)["writemask"]) + " of 255): old marks outlive their frame");
    }
    if (&view != &seen.start) {
        return;
    }
    const auto any = [&](const std::function<bool(const NotedCall&)>& question) {
        return std::any_of(calls.begin(), calls.end(), question);
    };
    switch (exercise.number) {
    case 8:
        holds("a drawing call adds 1 to the stored value wherever its fragments land",
              any([](const NotedCall& call) { return drawsWith(call, glIncr); }),
              "no drawing call of the frame adds 1 to the stored value where its fragments land: the stencil is not "
              "used as the counter, which is this exercise's lesson");
        break;
    case 9:
        holds("the outlines test the stencil with every bit-plane kept from change by the write mask",
              any([](const NotedCall& call) {
                  return !call.clear && call["stencil"] == 1 && call["writemask"] == 0 && call["func"] != glAlways &&
                         call["colour"] == 1;
              }),
              "no pass of the frame tests the stencil while the write mask keeps every bit-plane as it is: the "
              "outlines should leave the stencil unchanged whatever the operation says, which is this exercise's "
              "lesson");
        break;
    case 10:
        holds("a drawing call inverts the stored value wherever its fragments land",
              any([](const NotedCall& call) { return drawsWith(call, glInvert); }),
              "no drawing call of the frame inverts the stored value where its fragments land: the star's inside is "
              "not kept by parity in the stencil, which is this exercise's lesson");
        break;
    case 11: {
        const auto counted = [&](long op, long culled) {
            return any([&](const NotedCall& call) {
                return drawsWith(call, op) && call["cull"] == 1 && call["cullface"] == culled;
            });
        };
        holds("the volume's two kinds of face are counted apart, in opposite senses",
              (counted(glIncr, glBack) && counted(glDecr, glFront)) ||
                  (counted(glIncr, glFront) && counted(glDecr, glBack)),
              "the frame does not count the volume's two kinds of face in opposite senses, each kind drawn apart, "
              "up for the one and down for the other: that is the counting this exercise teaches");
        break;
    }
    case 12: {
        const auto written = [&](long bits) {
            return any(
                [&](const NotedCall& call) { return drawsWith(call, glReplace) && (call["writemask"] & 3) == bits; });
        };
        holds("each mark is written through a write mask that keeps the other's bit", written(1) && written(2),
              "the two marks are not each written through a write mask that keeps the other mark's bit as it is: "
              "the bit-planes as separate masks, written apart, are this exercise's lesson");
        const long stencilClears = std::count_if(calls.begin(), calls.end(), [](const NotedCall& call) {
            return call.clear && (call["mask"] & stencilBufferBit) != 0;
        });
        holds("the stencil is cleared once, at the frame's start", stencilClears <= 1,
              "the frame clears the stencil again between its passes: both marks should be in the buffer at once, "
              "each in a bit-plane of its own");
        break;
    }
    default:
        break;
    }
}
