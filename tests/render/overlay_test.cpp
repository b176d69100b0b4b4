// SPDX-License-Identifier: MIT
// The overlay's two lines: their text, colour and place in window pixels at two window sizes,
// in both renderings; that they leave no GL state behind; and that they are depth-tested.
#include "render/overlay.h"

#include <algorithm>
#include <string>
#include <vector>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "app/keyboard.h"
#include "app/state.h"
#include "gl_env.h"
#include "gl_includes.h"
#include "pictures.h"
#include "render/frame.h"

namespace {

struct TextLine {
    std::string text;
    int x, y; // baseline origin in window pixels from the bottom-left
};

// The lines as the toolkit's 8 x 13 font draws them at exact window pixels, on white: what
// the overlay must look like, worked out without the overlay's own 400 x 300 space.
Image referenceText(const std::vector<TextLine>& lines)
{
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const GLdouble right = width, top = height;
    gluOrtho2D(0, right, 0, top);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(0, 0, 1);
    for (const TextLine& line : lines) {
        glRasterPos2i(line.x, line.y);
        for (char c : line.text) {
            glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(c));
        }
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return readBackBuffer().colour;
}

std::string topLineFor(int planes) { return "Stencil Buffer Bits: " + std::to_string(planes); }
const std::string bottomLine = "Press SPACE key to toggle stencil fill.";

// Pixels that are blue in one picture and not in the other.
int blueMismatches(const Image& seen, const Image& expected)
{
    int mismatches = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            mismatches += isBlue(seen.at(x, y)) != isBlue(expected.at(x, y)) ? 1 : 0;
        }
    }
    return mismatches;
}

GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

struct OverlayCase {
    const char* name;
    int width, height;
    bool stencilFill;
    int left, top, bottom; // where the lines start, in window pixels from the bottom-left
};

// Test names and failure messages show the case by its name.
void PrintTo(const OverlayCase& value, std::ostream* out) { *out << value.name; }

// Every piece of state the overlay could leak into the rest of the frame.
struct FrameState {
    GLfloat colour[4], ambient[4], diffuse[4], backDiffuse[4], raster[4], modelview[16], projection[16];
    GLint matrixMode, modelviewDepth, projectionDepth, attribDepth;
    GLboolean lighting, depthTest, rasterValid;

    static FrameState now()
    {
        FrameState state{};
        glGetFloatv(GL_CURRENT_COLOR, state.colour);
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, state.ambient);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, state.diffuse);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, state.backDiffuse);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, state.raster);
        glGetFloatv(GL_MODELVIEW_MATRIX, state.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, state.projection);
        glGetIntegerv(GL_MATRIX_MODE, &state.matrixMode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &state.projectionDepth);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &state.attribDepth);
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &state.rasterValid);
        state.lighting = glIsEnabled(GL_LIGHTING);
        state.depthTest = glIsEnabled(GL_DEPTH_TEST);
        return state;
    }
};

} // namespace

class OverlayPlacementTest : public FrameTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayPlacementTest, BothLinesAreBlueAtTheirPlaceWithGlyphsOfFontSize)
{
    const OverlayCase& shape = GetParam();
    ASSERT_TRUE(resizeWindow(shape.width, shape.height)) << "no reshape to " << shape.width << " x " << shape.height;
    stencilFlag = shape.stencilFill;
    const Frame drawn = frame("frame");
    const Image expected = referenceText(
        {{topLineFor(integer(GL_STENCIL_BITS)), shape.left, shape.top}, {bottomLine, shape.left, shape.bottom}});
    keep("expected-text", expected);

    EXPECT_GT(countPixels(drawn.colour, isBlue), 400) << "no blue text";
    EXPECT_EQ(blueMismatches(drawn.colour, expected), 0)
        << "the blue pixels are not the two lines in the 8 x 13 font "
           "with their baselines at y = "
        << shape.top << " and " << shape.bottom << " from x = " << shape.left;
    EXPECT_EQ(integer(GL_STENCIL_BITS), 8) << "the program window's stencil planes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayPlacementTest,
                         // At 400 x 300 the top baseline is 14 pixels below the top edge (286 from the bottom) and the
                         // bottom one 2 above the bottom edge; at 800 x 600 both scale with the window.
                         ::testing::Values(OverlayCase{"Initial", 400, 300, false, 1, 286, 2},
                                           OverlayCase{"InitialStencilFill", 400, 300, true, 1, 286, 2},
                                           OverlayCase{"Enlarged", 800, 600, false, 2, 572, 4},
                                           OverlayCase{"EnlargedStencilFill", 800, 600, true, 2, 572, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

using OverlayTest = FrameTest;

TEST_F(OverlayTest, ReportsZeroForAWindowWithoutStencilPlanes)
{
    const int bare = createWindowWithoutStencil();
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits); // as start-up does
    const Frame drawn = frame("no-stencil-planes");
    const Image expected = referenceText({{topLineFor(0), 1, 286}, {bottomLine, 1, 2}});
    keep("expected-text", expected);
    const int mismatches = blueMismatches(drawn.colour, expected);
    glutDestroyWindow(bare);
    EXPECT_EQ(stencilBits, 0);
    EXPECT_EQ(mismatches, 0) << "the top line should read \"" << topLineFor(0) << "\"";
}

TEST_F(OverlayTest, LeavesEveryMatrixAndAttributeAsItFoundThem)
{
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "after the stencil fill" : "after the lit teapot");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glPushMatrix();
        glTranslatef(0, 0, 1);
        fill ? draw2() : draw1();
        glRasterPos3f(0.25f, -0.5f, 0.0f);
        const FrameState before = FrameState::now();
        showInfo();
        const FrameState after = FrameState::now();
        glPopMatrix();

        EXPECT_TRUE(std::equal(before.colour, before.colour + 4, after.colour)) << "current colour";
        EXPECT_TRUE(std::equal(before.ambient, before.ambient + 4, after.ambient)) << "ambient material";
        EXPECT_TRUE(std::equal(before.diffuse, before.diffuse + 4, after.diffuse)) << "diffuse material";
        EXPECT_TRUE(std::equal(before.backDiffuse, before.backDiffuse + 4, after.backDiffuse)) << "back material";
        EXPECT_TRUE(std::equal(before.raster, before.raster + 4, after.raster)) << "raster position";
        EXPECT_EQ(before.rasterValid, after.rasterValid);
        EXPECT_TRUE(std::equal(before.modelview, before.modelview + 16, after.modelview)) << "modelview matrix";
        EXPECT_TRUE(std::equal(before.projection, before.projection + 16, after.projection)) << "projection";
        EXPECT_EQ(glName(after.matrixMode), "GL_MODELVIEW");
        EXPECT_EQ(before.modelviewDepth, after.modelviewDepth);
        EXPECT_EQ(before.projectionDepth, after.projectionDepth);
        EXPECT_EQ(before.attribDepth, after.attribDepth);
        EXPECT_EQ(before.lighting, after.lighting);
        EXPECT_EQ(before.depthTest, after.depthTest);
        EXPECT_EQ(glErrors(), "");
    }
    // And in pixels: a frame drawn after frames with text is the same as the one before.
    const Frame first = frame("first");
    const Frame second = frame("second");
    EXPECT_EQ(first.colour.rgba, second.colour.rgba);
}

TEST_F(OverlayTest, ANearTeapotHidesTextWhenFilledButNotInWireframeOrPoints)
{
    // Tipped forward and brought 3.2 units nearer, the teapot reaches closer to the eye than
    // the text's depth of 0.5, across both lines.
    cameraAngleX = -60;
    cameraDistance = 3.2f;
    const Image expected = referenceText({{topLineFor(integer(GL_STENCIL_BITS)), 1, 286}, {bottomLine, 1, 2}});
    const int fullTop = countPixels(expected, isBlue, topLineBox);
    const int fullBottom = countPixels(expected, isBlue, bottomLineBox);

    const Frame filled = frame("filled");
    EXPECT_LT(countPixels(filled.colour, isBlue, topLineBox), fullTop * 3 / 4) << "top line";
    EXPECT_LT(countPixels(filled.colour, isBlue, bottomLineBox), fullBottom * 3 / 4) << "bottom line";
    EXPECT_GT(countPixels(filled.colour, isBlue), 50) << "the text is gone altogether";

    for (const char* mode : {"wireframe", "points"}) {
        keyboardCB('d', 0, 0);
        for (bool fill : {false, true}) {
            stencilFlag = fill;
            const Frame drawn = frame(std::string(mode) + (fill ? "-stencil-fill" : "-lit"));
            EXPECT_EQ(blueMismatches(drawn.colour, expected), 0) << mode << (fill ? ", stencil fill" : ", lit");
        }
    }
}

TEST_F(OverlayTest, TextWritesTheRasterPositionsDepthUnderEachGlyph)
{
    // The glyphs are fragments like any other: with the depth test on they write the raster
    // position's depth, 0.5, where they are drawn (the lesson's call table says so).
    const Frame lit = frame("lit");
    int glyphPixels = 0, atHalf = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (isBlue(lit.colour.at(x, y))) {
                ++glyphPixels;
                atHalf += std::abs(lit.depth[static_cast<std::size_t>(y) * 400 + x] - 0.5f) < 1e-5f ? 1 : 0;
            }
        }
    }
    EXPECT_GT(glyphPixels, 500) << "the text should be drawn in blue";
    EXPECT_EQ(atHalf, glyphPixels) << "the depth buffer should hold 0.5 under every blue glyph pixel";
}
