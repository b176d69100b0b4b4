// SPDX-License-Identifier: MIT
// The window the program asks the toolkit for, and the one it gets: double-buffered RGBA with
// depth and stencil planes, 400 x 300.
#include "app/toolkit.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "gl_env.h"
#include "gl_includes.h"
#include "toolkit_calls.h"

TEST(ToolkitTest, AsksForADoubleBufferedWindowWithDepthAndStencilPlanesAndGetsOne)
{
    // A single-buffered window or one without depth planes looks the same under Mesa on Xvfb,
    // whose every configuration has them, but not on every driver: what is asked for counts.
    ASSERT_FALSE(displayModesAsked().empty()) << "the program never called glutInitDisplayMode";
    EXPECT_EQ(displayModesAsked().front(),
              static_cast<unsigned int>(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH | GLUT_STENCIL))
        << "initGLUT should ask for a double-buffered RGB window with depth and stencil planes";
    glutSetWindow(programWindow);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    GLint depthBits = 0, stencilPlanes = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilPlanes);
    EXPECT_TRUE(doubleBuffered) << "the window should be double-buffered, so that only finished frames show";
    EXPECT_GE(depthBits, 16) << "the window should have depth planes for the depth test";
    EXPECT_GE(stencilPlanes, 1) << "the window should have stencil planes";
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 400);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 300);
}
