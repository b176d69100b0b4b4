// SPDX-License-Identifier: MIT
// The built binary under real X input: SPACE, d, the two drags, ESC, and a held key.
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "pictures.h"

namespace {

// Values of GL_LINE, GL_POINT and GL_FILL, typed as long long so that they compare directly with
// what polygonModes() returns.
constexpr long long glLine = 0x1B01, glPoint = 0x1B00, glFill = 0x1B02;

} // namespace

using InputTest = ProgramTest;

TEST_F(InputTest, SpaceTurnsTheLitTeapotIntoItsSilhouetteAndBack)
{
    launch();
    // The middle of the 400 x 300 window. Key events reach the window under the pointer, so this
    // has to come before the first key.
    pointAt(200, 150);
    const Image lit = grabAfterFrames("lit");
    key("space");
    const Image fill = grabAfterFrames("stencil-fill");
    key("space");
    const Image litAgain = grabAfterFrames("lit-again");

    EXPECT_GT(countPixels(lit, isGolden), 6000) << "before SPACE the lit teapot should show in gold";
    EXPECT_EQ(countPixels(fill, isGolden), 0) << "after SPACE no gold should be left: the stencil fill is flat black";
    EXPECT_GT(countPixels(fill, isBlack), 6000)
        << "after SPACE the stencil fill should paint the silhouette black where the teapot is";
    EXPECT_EQ(outlineChanges(lit, fill), 0) << "the silhouette is not in the lit teapot's place";
    // Byte equality holds only while the picture is the same from frame to frame; anything that
    // moves by itself would break this check.
    EXPECT_EQ(lit.rgba, litAgain.rgba);
}

TEST_F(InputTest, DShowsWireframeThenPointsThenFilledAgain)
{
    launch();
    pointAt(200, 150);
    const Image filled = grabAfterFrames("filled");
    std::vector<Image> modes;
    // Each press is followed by a few frames before the next, so every picture belongs to exactly
    // one step of the cycle.
    for (const char* label : {"wireframe", "points", "filled-again"}) {
        key("d");
        modes.push_back(grabAfterFrames(label));
    }
    // The list must match exactly: one entry per press and none for the filled mode the program
    // starts in.
    EXPECT_EQ(polygonModes(), (std::vector<long long>{glLine, glPoint, glFill}));
    const int filledInk = countPixels(filled, isInk);
    const int wireInk = countPixels(modes[0], isInk);
    const int pointInk = countPixels(modes[1], isInk);
    // The bounds are relative to the filled picture. With 10000 filled ink pixels, the wireframe
    // must have 2501 to 8999; with 6000 of those, the points must have 201 to 2999.
    EXPECT_LT(wireInk, filledInk * 9 / 10);
    EXPECT_GT(wireInk, filledInk / 4);
    EXPECT_LT(pointInk, wireInk / 2);
    EXPECT_GT(pointInk, 200);
    EXPECT_EQ(filled.rgba, modes[2].rgba);
}

TEST_F(InputTest, LeftDragTurnsTheTeapot)
{
    launch();
    const Image before = grabAfterFrames("before");
    drag(Button1, 150, 150, 230, 170);
    const Image turned = grabAfterFrames("turned");
    EXPECT_GT(outlineChanges(before, turned), 1500) << "a left drag should turn the teapot: its outline should move";
    EXPECT_GT(countPixels(turned, isGolden), 3000) << "still a lit teapot";
}

TEST_F(InputTest, RightDragDownBringsItNearerAndUpTakesItFarther)
{
    launch();
    const Box start = boundingBox(grabAfterFrames("start"), isGolden);
    drag(Button3, 200, 100, 200, 110); // 2 units nearer
    const Box nearer = boundingBox(grabAfterFrames("nearer"), isGolden);
    // Starts where the last drag ended. At 5 pixels a unit, 30 pixels up is 6 units back, which
    // leaves the teapot 4 beyond its first distance.
    drag(Button3, 200, 110, 200, 80); // 6 units back: 4 farther than at start
    const Box farther = boundingBox(grabAfterFrames("farther"), isGolden);
    EXPECT_GT(nearer.width(), start.width() * 13 / 10);
    EXPECT_LT(farther.width(), start.width() * 8 / 10);
    // Without a lower bound, a teapot that had vanished would pass as farther away.
    EXPECT_GT(farther.width(), 20);
}

struct EscapeCase {
    const char* name;
    std::vector<const char*> keysBefore;
    bool buttonHeld;
};

// Test names and failure messages show the case by its name.
void PrintTo(const EscapeCase& value, std::ostream* out) { *out << value.name; }

class EscapeTest : public ProgramTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, EscEndsTheProgramWithStatusZero)
{
    launch();
    pointAt(200, 150);
    waitForFrames(3);
    for (const char* keysym : GetParam().keysBefore) {
        key(keysym);
    }
    // The button is pressed at 200,150, moved and not released, so ESC arrives in the middle of a
    // drag.
    if (GetParam().buttonHeld) {
        setButton(x_, Button1, true);
        pointAt(230, 160);
    }
    waitForFrames(2);
    // The release is sent only after the wait, so the press alone must end the program. It comes
    // before the assertion, so a failure does not leave the key down.
    setKey(x_, "Escape", true);
    int status = -1;
    const bool ended = endsWithin(3000, &status);
    setKey(x_, "Escape", false);
    ASSERT_TRUE(ended) << "still running after ESC";
    // The exit status means something only after a normal exit; death by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(States, EscapeTest,
                         ::testing::Values(EscapeCase{"AtStart", {}, false},
                                           EscapeCase{"InTheStencilFill", {"space"}, false},
                                           EscapeCase{"InPoints", {"d", "d", "space"}, false},
                                           EscapeCase{"DuringADrag", {"d"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, AHeldKeyRepeatsItsCommand)
{
    launch();
    pointAt(200, 150);
    waitForFrames(3);
    setKey(x_, "d", true);
    // Held for 1.5 s. A single press adds one polygon mode to the trace, so the five or more
    // expected below can come only from repeats.
    usleep(1500000);
    setKey(x_, "d", false);
    waitForFrames(2);
    // The server's auto-repeat starts after a delay and then repeats many times a second;
    // every repeat is a further step of the rendering cycle.
    EXPECT_GE(polygonModes().size(), 5u) << "a held d acted only " << polygonModes().size() << " times";
}
