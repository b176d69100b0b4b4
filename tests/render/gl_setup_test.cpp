// SPDX-License-Identifier: MIT
// The GL state initGL leaves behind, light 0 as OpenGL reports it, the camera, and the
// projection after reshapes of every shape.
#include "render/gl_setup.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "gl_env.h"
#include "gl_includes.h"

namespace {

// Every parameter asked for here is one OpenGL answers with four floats. They are compared one by
// one, so a failure names the component that is off, such as position[2].
void expectVector(GLenum light, GLenum parameter, const std::array<float, 4>& expected, const char* name)
{
    GLfloat value[4] = {};
    glGetLightfv(light, parameter, value);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(value[i], expected[i]) << name << "[" << i << "]";
    }
}

// Only for state that holds a single value: a query such as GL_VIEWPORT writes four integers and
// would run past this one. If OpenGL rejects the name, the result stays 0.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

using GlSetupTest = FrameTest;

TEST_F(GlSetupTest, InitGLLeavesTheStateEveryFrameReliesOn)
{
    // Read on a window of its own, whose fresh context only initGL has set up: on the program's
    // window every test starts from a reset that puts the depth function and test back itself.
    const int fresh = createWindowWithoutStencil();
    EXPECT_EQ(glName(integer(GL_DEPTH_FUNC)), "GL_LEQUAL");
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // The light enums are consecutive, so counting up from GL_LIGHT1 reaches the other seven, and
    // subtracting GL_LIGHT0 gives the light's number for the message.
    for (GLenum other = GL_LIGHT1; other <= GL_LIGHT7; ++other) {
        EXPECT_FALSE(glIsEnabled(other)) << "light " << other - GL_LIGHT0;
    }
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(glName(integer(GL_COLOR_MATERIAL_FACE)), "GL_FRONT_AND_BACK");
    EXPECT_EQ(glName(integer(GL_COLOR_MATERIAL_PARAMETER)), "GL_AMBIENT_AND_DIFFUSE");
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(glName(integer(GL_SHADE_MODEL)), "GL_SMOOTH");
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(glName(integer(GL_PERSPECTIVE_CORRECTION_HINT)), "GL_NICEST");

    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // Copied into std::array because == on plain arrays would compare addresses, not the four
    // channels.
    EXPECT_EQ((std::array<float, 4>{clearColour[0], clearColour[1], clearColour[2], clearColour[3]}),
              (std::array<float, 4>{1, 1, 1, 1}));
    GLfloat clearDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_FLOAT_EQ(clearDepth, 1.0f);
    EXPECT_EQ(integer(GL_STENCIL_CLEAR_VALUE), 0);
    EXPECT_EQ(glErrors(), "");
    // The state read above belongs to this window's context, so the window goes last. The checks
    // are EXPECTs, which do not return early, so a failed one still gets here.
    glutDestroyWindow(fresh);
}

TEST_F(GlSetupTest, LightZeroIsWhiteAndSitsBehindTheViewer)
{
    expectVector(GL_LIGHT0, GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1.0f}, "ambient");
    expectVector(GL_LIGHT0, GL_DIFFUSE, {0.7f, 0.7f, 0.7f, 1.0f}, "diffuse");
    expectVector(GL_LIGHT0, GL_SPECULAR, {1.0f, 1.0f, 1.0f, 1.0f}, "specular");
    // OpenGL keeps the position in eye coordinates. Had it been set under the camera view
    // instead of the identity, it would read (0, 0, 15, 1) and turn with the scene.
    expectVector(GL_LIGHT0, GL_POSITION, {0.0f, 0.0f, 20.0f, 1.0f}, "position");
}

TEST_F(GlSetupTest, CameraLooksAtTheOriginFromFiveUnits)
{
    EXPECT_EQ(glName(integer(GL_MATRIX_MODE)), "GL_MODELVIEW");
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
    GLfloat view[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    for (int i = 0; i < 16; ++i) {
        // OpenGL stores matrices by column: 0, 5, 10 and 15 are the diagonal, and 14 is the
        // translation along z. An eye five units up the z axis moves the world by -5 and turns
        // nothing.
        const float expected = i == 14 ? -5.0f : (i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_NEAR(view[i], expected, 1e-6) << "modelview[" << i << "]";
    }
}

// The aspect is written out for each case instead of computed from the size, since a height of 0
// has no quotient: 400 x 0 is expected to act as 400 x 1, giving 400.
struct ReshapeCase {
    const char* name;
    int width, height;
    double expectedAspect;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ReshapeCase& value, std::ostream* out) { *out << value.name; }

class ReshapeTest : public FrameTest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(ReshapeTest, ProjectionKeepsSixtyDegreesUpAndFollowsTheAspect)
{
    const ReshapeCase& shape = GetParam();
    glMatrixMode(GL_MODELVIEW);
    // The callback is called directly and the real window keeps its size, so the viewport and
    // projection below follow from the arguments alone.
    reshapeCB(shape.width, shape.height);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], shape.width);
    EXPECT_EQ(viewport[3], shape.height);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(glName(mode), "GL_MODELVIEW") << "reshape must leave the modelview matrix selected";

    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float value : projection) {
        // A division by a zero height would show up here as infinity or NaN; the assertion stops
        // before the comparisons below.
        ASSERT_TRUE(std::isfinite(value)) << "projection holds a non-finite value";
    }
    const double focal = 1.0 / std::tan(30.0 * M_PI / 180.0); // vertical field of view 60 degrees
    // Element 5 scales y and depends on the field of view alone: 1 / tan 30 degrees is about 1.732
    // for every shape.
    EXPECT_NEAR(projection[5], focal, 1e-5);
    // Element 0 scales x, so the width takes up the aspect: about 1.299 at 400 x 300, 0.433 at
    // 1000 x 250 and 6.928 at 200 x 800.
    EXPECT_NEAR(projection[0], focal / shape.expectedAspect, 1e-5);
    // The depth terms are (far + near) / (near - far), about -1.002, and 2 * far * near / (near -
    // far), also about -2.002 for element 14.
    EXPECT_NEAR(projection[10], -1001.0 / 999.0, 1e-5); // near 1, far 1000
    EXPECT_NEAR(projection[14], -2000.0 / 999.0, 1e-5);
    // This puts the negated eye z into w, which makes the projection a perspective one.
    EXPECT_FLOAT_EQ(projection[11], -1.0f);
    EXPECT_EQ(glErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowShapes, ReshapeTest,
                         ::testing::Values(ReshapeCase{"Initial", 400, 300, 400.0 / 300.0},
                                           ReshapeCase{"Wide", 1000, 250, 4.0}, ReshapeCase{"Tall", 200, 800, 0.25},
                                           ReshapeCase{"ZeroHeight", 400, 0, 400.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlSetupTest, WideWindowWidensTheViewWithoutStretchingTheTeapot)
{
    const Frame narrow = frame("400x300");
    ASSERT_TRUE(resizeWindow(800, 300)) << "the window was not reshaped to 800 x 300";
    const Frame wide = frame("800x300");
    const Box narrowBox = boundingBox(narrow.colour, isGolden);
    const Box wideBox = boundingBox(wide.colour, isGolden);
    ASSERT_FALSE(narrowBox.empty());
    // At equal height the pixels per unit stay the same: 1.299 * 200 and 0.6495 * 400 both give
    // about 260. Two pixels are allowed for rasterisation at the edges.
    EXPECT_NEAR(wideBox.width(), narrowBox.width(), 2);
    EXPECT_NEAR(wideBox.height(), narrowBox.height(), 2);
    // Each box's middle is measured from its own window's centre, 400 and 200, before the two are
    // compared.
    EXPECT_NEAR((wideBox.left + wideBox.right) / 2.0 - 400, (narrowBox.left + narrowBox.right) / 2.0 - 200, 2)
        << "the teapot stays centred";
}
