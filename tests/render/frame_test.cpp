// SPDX-License-Identifier: MIT
// The two renderings of a frame: the lit gold teapot, the stencil-filled silhouette of the same
// teapot, and a frame that leaves the GL state as it found it.
#include "render/frame.h"

#include "render/gl_setup.h"

#include <algorithm>
#include <array>
#include <vector>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "app/state.h"
#include "gl_env.h"
#include "gl_includes.h"
#include "pictures.h"
#include "toolkit_calls.h"

using FrameDrawingTest = FrameTest;

TEST_F(FrameDrawingTest, LitTeapotIsGoldOnWhiteWithAPaleHighlight)
{
    const Frame lit = frame("lit");
    const Image& image = lit.colour;
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}, {200, 20}, {20, 150}}) {
        EXPECT_TRUE(isWhite(image.at(x, y))) << "background at " << x << "," << y << " is " << describe(image.at(x, y));
    }
    EXPECT_TRUE(isGolden(image.at(200, 150))) << describe(image.at(200, 150));
    const int body = countPixels(image, isGolden);
    EXPECT_GT(body, 6000) << "the teapot covers a good part of the window";
    // The specular highlight: pale yellow, far brighter in blue than the gold body can be.
    const int highlight = countPixels(image, [](Rgb c) { return c.r > 240 && c.g > 230 && c.b > 120 && c.b < 250; });
    EXPECT_GT(highlight, 20);
    EXPECT_LT(highlight, body / 4);
}

// The teapot's size by what it covers, on any renderer and toolkit: at the start pose the lit
// teapot spans 167 x 88 window pixels (spout to handle, lid to base), a few pixels either way
// for another toolkit's tessellation; a teapot a tenth larger or smaller spans 17 pixels more or
// less across.
TEST_F(FrameDrawingTest, AtTheStartPoseTheTeapotSpansItsSizeInWindowPixels)
{
    const Frame lit = frame("lit");
    int left = lit.colour.width, right = -1, top = lit.colour.height, bottom = -1;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < lit.colour.width; ++x) {
            if (isInk(lit.colour.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left) << "the lit teapot should show";
    EXPECT_NEAR(right - left + 1, 167, 5) << "the teapot's width in window pixels";
    EXPECT_NEAR(bottom - top + 1, 88, 4) << "the teapot's height in window pixels";
    // In the middle of the window, as the camera looks at it.
    EXPECT_NEAR((left + right) / 2.0, 205.0, 4.0) << "the teapot's middle across";
    EXPECT_NEAR((top + bottom) / 2.0, 151.5, 4.0) << "the teapot's middle up and down";
}

// The lit teapot's colours by what lighting makes of them, on any renderer and toolkit: away from
// the highlight, every pixel is the gold scaled by its light (the ambient and diffuse terms, both
// of the gold), so its channels stand as the gold's do; and the material the frame leaves in
// force is the pale yellow highlight's and the gold's, as OpenGL reports it.
TEST_F(FrameDrawingTest, LitTeapotIsShadedInTheGoldWithThePaleYellowHighlight)
{
    const Frame lit = frame("lit");
    std::vector<double> greenToRed, blueToRed;
    for (int y = 0; y < lit.colour.height; ++y) {
        for (int x = 0; x < lit.colour.width; ++x) {
            const Rgb c = lit.colour.at(x, y);
            // Dim enough that the highlight adds nothing to speak of, bright enough to measure.
            if (isGolden(c) && c.r >= 80 && c.r <= 160) {
                greenToRed.push_back(static_cast<double>(c.g) / c.r);
                blueToRed.push_back(static_cast<double>(c.b) / c.r);
            }
        }
    }
    ASSERT_GT(greenToRed.size(), 500U) << "too few dim gold pixels to measure the teapot's colour";
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    // The gold's own proportions: 0.796542 / 0.929524 and 0.178823 / 0.929524.
    EXPECT_NEAR(median(greenToRed), 0.857, 0.02) << "the teapot's green should stand to its red as the gold's does";
    EXPECT_NEAR(median(blueToRed), 0.192, 0.02) << "the teapot's blue should stand to its red as the gold's does";

    GLfloat specular[4] = {}, diffuse[4] = {}, shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    const GLfloat paleYellow[] = {1.0f, 0.980392f, 0.549020f, 1.0f}, gold[] = {0.929524f, 0.796542f, 0.178823f, 1.0f};
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(specular[channel], paleYellow[channel], 1e-5) << "the highlight's colour, channel " << channel;
        EXPECT_NEAR(diffuse[channel], gold[channel], 1e-5) << "the teapot's diffuse colour, channel " << channel;
    }
    EXPECT_FLOAT_EQ(shininess, 15.0f);
}

struct Pose {
    const char* name;
    float angleX, angleY, distance;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Pose& value, std::ostream* out) { *out << value.name; }

class StencilFillTest : public FrameTest, public ::testing::WithParamInterface<Pose> {};

TEST_P(StencilFillTest, IsBlackAndMarkedExactlyWhereTheLitTeapotCovers)
{
    cameraAngleX = GetParam().angleX;
    cameraAngleY = GetParam().angleY;
    cameraDistance = GetParam().distance;
    const Frame lit = frame("lit");
    stencilFlag = true;
    const Frame fill = frame("stencil-fill");
    ASSERT_FALSE(fill.stencil.empty());

    // The stencil buffer's marks are asked about here alone, pixel by pixel beside the lit frame.
    int wrongMark = 0;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < 400; ++x) {
            wrongMark += fill.stencilAt(x, y) != (isInk(lit.colour.at(x, y)) ? 1 : 0) ? 1 : 0;
        }
    }
    EXPECT_GT(inkedTeapotPixels(lit.colour), 3000) << "the lit teapot should cover a good part of the window";
    EXPECT_EQ(fillMismatches(lit.colour, fill.colour), 0)
        << "pixels not black where the teapot is, or not white where it is not";
    EXPECT_EQ(wrongMark, 0) << "stencil values other than 1 on the teapot and 0 off it";
    EXPECT_EQ(countPixels(fill.colour, isGolden), 0) << "no shading survives in the fill";
}

INSTANTIATE_TEST_SUITE_P(Poses, StencilFillTest,
                         ::testing::Values(Pose{"AtStart", 0, 0, 0}, Pose{"TurnedAndNearer", 35, -50, 1.5f},
                                           Pose{"ManyTurnsFarther", 400, -725, -3}, Pose{"SideView", 0, 90, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stencil values that differ from what the lit teapot at this pose covers: 1 on it, 0 off it.
int marksOffTheTeapot(const Frame& fill, const Image& lit)
{
    int wrong = 0;
    for (int y = 0; y < lit.height; ++y) {
        for (int x = 0; x < lit.width; ++x) {
            const bool teapot = y >= teapotTop && y < teapotBottom && isInk(lit.at(x, y));
            wrong += fill.stencilAt(x, y) != (teapot ? 1 : 0) ? 1 : 0;
        }
    }
    return wrong;
}

// Teapot pixels of `turned` that are not, turned a quarter about the window's centre, inked in
// `upright` as well (and the other way round): 0 when one is the other turned in the picture's
// plane. `clockwise` picks the way.
int quarterTurnMismatches(const Image& upright, const Image& turned, bool clockwise)
{
    int mismatches = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const int dx = x - 200, dy = y - 150;
            const int fromX = 200 + (clockwise ? dy : -dy), fromY = 150 + (clockwise ? -dx : dx);
            const bool inUpright = fromX >= 0 && fromX < 400 && fromY >= 0 && fromY < 300 &&
                                   isInk(upright.at(fromX, fromY)) && !isBlue(upright.at(fromX, fromY));
            const bool inTurned = isInk(turned.at(x, y));
            mismatches += inUpright != inTurned ? 1 : 0;
        }
    }
    return mismatches;
}

TEST_F(FrameDrawingTest, ATurnAboutYSpinsTheTeapotAboutItsOwnAxisAfterTheTipAboutX)
{
    // Tipped a quarter towards the viewer, the teapot's own vertical axis points at the eye; a
    // sideways drag then spins it about that axis, which turns the picture in its own plane,
    // because the turn about y acts first on the model. Turned about the world's vertical axis
    // instead, it would show its side.
    stencilFlag = true;
    cameraAngleX = 90.0f;
    const Frame tipped = frame("tipped");
    cameraAngleY = 90.0f;
    const Frame spun = frame("tipped-then-spun");
    const int inked = inkedTeapotPixels(tipped.colour);
    EXPECT_GT(inked, 3000) << "the tipped teapot should show";
    EXPECT_LT(quarterTurnMismatches(tipped.colour, spun.colour, false), inked / 20)
        << "a turn about y should spin the tipped teapot about its own axis: the picture should turn a quarter in "
           "its plane, but the teapot shows another side";
}

using StencilBufferTest = FrameTest;

TEST_F(StencilBufferTest, AfterAStencilFrameAtASecondPoseHoldsOnlyThatPosesMarks)
{
    // Each frame clears the stencil: marks of the frame before, at another pose, must be gone.
    stencilFlag = true;
    frame("stencil-fill-at-start");
    cameraAngleY = 90.0f;
    cameraDistance = -2.0f;
    stencilFlag = false;
    const Frame lit = frame("lit-turned-farther");
    stencilFlag = true;
    const Frame fill = frame("stencil-fill-turned-farther");
    ASSERT_FALSE(fill.stencil.empty());
    EXPECT_EQ(marksOffTheTeapot(fill, lit.colour), 0)
        << "after a frame at a second pose the stencil buffer should hold 1 exactly where the teapot is now and 0 "
           "everywhere else: marks of the earlier frame are left, so the frame does not clear the stencil";
}

TEST_F(StencilBufferTest, TheFillPaintsOnlyWhereTheMarkIsLeft)
{
    // The fill pass draws the same teapot as the mark, so its picture cannot show whether the
    // stencil test limits it. Here the mark is wiped from the left half of the window between
    // the passes: a fill that obeys the mask paints only the right half of the silhouette.
    const Frame lit = frame("lit");
    afterEachTeapot([](int teapot) {
        if (teapot == 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 200, 300);
            glClear(GL_STENCIL_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
    });
    stencilFlag = true;
    const Frame fill = frame("stencil-fill-left-half-unmarked");
    afterEachTeapot(nullptr);
    int paintedUnmarked = 0, unpaintedMarked = 0, teapotLeft = 0;
    for (int y = teapotTop; y < teapotBottom; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool teapot = isInk(lit.colour.at(x, y));
            teapotLeft += teapot && x < 200 ? 1 : 0;
            paintedUnmarked += x < 200 && !isWhite(fill.colour.at(x, y)) ? 1 : 0;
            unpaintedMarked += x >= 200 && teapot && !isBlack(fill.colour.at(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(teapotLeft, 2000) << "the teapot should reach well into the left half";
    EXPECT_EQ(paintedUnmarked, 0) << "the stencil fill should paint only where the stencil holds the mark: where it "
                                     "was wiped, the left half of the teapot, the window should stay white";
    EXPECT_EQ(unpaintedMarked, 0)
        << "where the mark is left, the right half of the teapot, the fill should paint black";
}

TEST_F(FrameDrawingTest, UnderLessOrEqualTheFillPaintsTheSilhouetteUnderLessItStaysWhite)
{
    // Why the depth function is less-or-equal: the fill pass draws the teapot at exactly the
    // depths the mark pass wrote, and a strict less rejects every one of them.
    stencilFlag = true;
    glDepthFunc(GL_LESS);
    const Frame strict = frame("under-GL_LESS");
    glDepthFunc(GL_LEQUAL);
    const Frame proper = frame("under-GL_LEQUAL");
    EXPECT_EQ(countPixels(strict.colour, isBlack), 0)
        << "under GL_LESS the fill's fragments fail the depth test: no black";
    EXPECT_GT(countPixels(strict.colour, isWhite), 400 * 300 - 3000) << "only the text is not white";
    EXPECT_GT(countPixels(proper.colour, isBlack), 3000)
        << "under GL_LEQUAL the stencil fill should paint the silhouette black";
}

TEST_F(FrameDrawingTest, ManyFramesLeaveTheGLStateAsTheyFoundIt)
{
    GLfloat viewBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, viewBefore);
    for (int i = 0; i < 120; ++i) {
        stencilFlag = i % 2 == 1;
        cameraAngleY = static_cast<float>(i * 7);
        drawFrame();
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(stacksOffBalance(), "");
        GLint value = 0;
        glGetIntegerv(GL_MATRIX_MODE, &value);
        ASSERT_EQ(value, GL_MODELVIEW);
        ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
        ASSERT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        ASSERT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        ASSERT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
        ASSERT_EQ(glErrors(), "");
        GLfloat view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        ASSERT_TRUE(std::equal(view, view + 16, viewBefore)) << "the camera view changed";
    }
}

TEST_F(FrameDrawingTest, WithoutStencilPlanesTheFillStillBlackensTheTeapot)
{
    const Frame lit = frame("lit");
    const int bare = createWindowWithoutStencil();
    GLint planes = -1;
    glGetIntegerv(GL_STENCIL_BITS, &planes);
    stencilFlag = true;
    const Frame fill = frame("stencil-fill-without-planes");
    glutDestroyWindow(bare);
    ASSERT_EQ(planes, 0) << "Xvfb gave the window stencil planes after all";

    EXPECT_GT(inkedTeapotPixels(lit.colour), 3000) << "the lit teapot should cover a good part of the window";
    EXPECT_EQ(fillMismatches(lit.colour, fill.colour), 0)
        << "the stencil test passes everywhere; the fill should cover the teapot exactly";
}
