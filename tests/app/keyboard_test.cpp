// SPDX-License-Identifier: MIT
// Key presses: what they do to the state and to the polygon mode and depth test OpenGL reports,
// and what the wireframe and point renderings then draw.
#include "app/keyboard.h"

#include <string>
#include <vector>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "app/state.h"
#include "clock.h"
#include "gl_env.h"
#include "gl_includes.h"
#include "pictures.h"
#include "render/frame.h"

namespace {

GLint polygonMode()
{
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], modes[1]) << "front and back faces differ";
    return modes[0];
}

struct KeySequence {
    const char* name;
    std::string keys;
    bool stencilFlag;
    int drawMode;
    GLint polygonMode;
    bool depthTest;
};

// Test names and failure messages show the case by its name.
void PrintTo(const KeySequence& value, std::ostream* out) { *out << value.name; }

} // namespace

class KeyboardTest : public FrameTest, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(KeyboardTest, KeysSetTheStateAndTheGLSettingsAtOnce)
{
    const KeySequence& sequence = GetParam();
    for (char key : sequence.keys) {
        keyboardCB(static_cast<unsigned char>(key), 17, 23);
    }
    EXPECT_EQ(stencilFlag, sequence.stencilFlag);
    EXPECT_EQ(drawMode, sequence.drawMode);
    EXPECT_EQ(glName(polygonMode()), glName(sequence.polygonMode));
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, sequence.depthTest);
    EXPECT_EQ(glErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyboardTest,
                         ::testing::Values(KeySequence{"Nothing", "", false, 0, GL_FILL, true},
                                           KeySequence{"Space", " ", true, 0, GL_FILL, true},
                                           KeySequence{"SpaceTwice", "  ", false, 0, GL_FILL, true},
                                           KeySequence{"LowerD", "d", false, 1, GL_LINE, false},
                                           KeySequence{"UpperD", "D", false, 1, GL_LINE, false},
                                           KeySequence{"DTwice", "dD", false, 2, GL_POINT, false},
                                           KeySequence{"DThriceBackToFilled", "dDd", false, 0, GL_FILL, true},
                                           KeySequence{"SevenDs", "ddddDDD", false, 1, GL_LINE, false},
                                           KeySequence{"SpaceThenPoints", " dd", true, 2, GL_POINT, false},
                                           KeySequence{"UnboundKeys", "xXsq\r\t\b0e\x7f\x01\xff", false, 0, GL_FILL,
                                                       true},
                                           KeySequence{"UnboundKeysAmongBound", "x d q", false, 1, GL_LINE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

int displays = 0;
void countDisplay() { ++displays; }

// Runs `action` right after a timer tick has been served, then one pass of the event loop,
// and tells whether that pass drew a frame. The next tick is 33 ms away, so any frame drawn
// within a few milliseconds was asked for by the action.
bool drawsAFrameRightAway(void (*action)())
{
    glutDisplayFunc(countDisplay);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int before = displays;
        while (displays == before) {
            glutMainLoopEvent();
        }
        const long long tick = monotonicNs();
        const int afterTick = displays;
        action();
        glutMainLoopEvent();
        if (monotonicNs() - tick < 15000000LL) { // 15 ms
            glutDisplayFunc(displayCB);
            return displays > afterTick;
        }
    }
    glutDisplayFunc(displayCB);
    ADD_FAILURE() << "the event loop never ran within 15 ms of a tick";
    return false;
}

} // namespace

using KeyboardFrameTest = FrameTest;

TEST_F(KeyboardFrameTest, EveryKeyButEscapeAsksForAFrame)
{
    EXPECT_FALSE(drawsAFrameRightAway([] {})) << "without a key no frame comes before the next tick";
    EXPECT_TRUE(drawsAFrameRightAway([] { keyboardCB('x', 0, 0); })) << "unbound key";
    EXPECT_TRUE(drawsAFrameRightAway([] { keyboardCB(' ', 0, 0); })) << "SPACE";
    EXPECT_TRUE(drawsAFrameRightAway([] { keyboardCB('D', 0, 0); })) << "D";
}

TEST_F(KeyboardFrameTest, WireframeAndPointRenderingsDrawHiddenLinesTooBlackInTheFill)
{
    for (int mode = 1; mode <= 2; ++mode) {
        SCOPED_TRACE(mode == 1 ? "wireframe" : "points");
        keyboardCB('d', 0, 0);
        stencilFlag = false;
        const Frame lit = frame(mode == 1 ? "wireframe-lit" : "points-lit");
        // The same rendering with the depth test forced on, for comparison.
        glEnable(GL_DEPTH_TEST);
        const Frame depthTested = frame(mode == 1 ? "wireframe-depth-tested" : "points-depth-tested");
        glDisable(GL_DEPTH_TEST);
        stencilFlag = true;
        const Frame fill = frame(mode == 1 ? "wireframe-fill" : "points-fill");

        // Without the depth test the lines and points behind land on top of the ones in front
        // wherever they cross, in the darker colour of the far side.
        EXPECT_GT(teapotPixelsThatDiffer(lit.colour, depthTested.colour), 60)
            << "hidden lines or points are not drawn over the visible ones";
        EXPECT_LT(countPixels(lit.colour, [](Rgb c) { return !isWhite(c); }), 400 * 300 / 8)
            << "this is not a filled teapot";
        EXPECT_EQ(fillMismatches(lit.colour, fill.colour), 0)
            << "the fill blackens exactly what the lit rendering draws";
    }
}
