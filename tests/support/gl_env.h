// SPDX-License-Identifier: MIT
// The program's own window inside a test process: created once, on a private Xvfb, with the
// program's initGLUT and initGL (support/in_process_main.cpp), and frames captured from the back
// buffer just before the swap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image.h"
#include "pictures.h"
#include "program_window.h"

struct Frame {
    Image colour;
    std::vector<std::uint8_t> stencil; // rows from the top, like colour; empty without stencil planes
    std::vector<float> depth;          // rows from the top
    std::uint8_t stencilAt(int x, int y) const { return stencil[static_cast<std::size_t>(y) * colour.width + x]; }
};

extern int programWindow; // the window initGLUT made
int swapsSoFar();         // the program's own swaps since the process began

// Draws one frame through displayCB and returns what it drew, read before the swap.
Frame drawFrame();
// What the current back buffer holds now.
Frame readBackBuffer();

// A second 400 x 300 window like the program's but asked for without stencil planes, made
// current and set up with initGL. Destroy it with glutDestroyWindow; resetProgram returns to
// the program's window.
int createWindowWithoutStencil();

// Puts the application state and the GL state the keys change back to their start values,
// and the window back to 400 x 300, so each test starts as the program does.
void resetProgram();

// Base for tests that look at frames: resets the program first, and on failure saves every
// frame the test looked at as a PNG and says where.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    Frame frame(const std::string& label); // draws a frame and keeps it for a failure report
    void keep(const std::string& label, const Image& image);

  private:
    SeenPictures seen_;
};

// The name of a GL constant that the tests compare state with ("GL_LEQUAL"), or its number
// when it is none of them, so that a failure reads as names.
std::string glName(int value);

// The GL errors raised since the last call, as text ("" when none).
std::string glErrors();

// The modelview, projection and attribute stack depths when they are not the 1, 1 and 0 that a
// finished frame must leave, as text ("" when they are).
std::string stacksOffBalance();
