// SPDX-License-Identifier: MIT
// Thousands of frames across every rendering and polygon mode, with resizes between them:
// no GL error, stack depths constant, resident memory flat.
#include <iostream>
#include <string>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "app/keyboard.h"
#include "app/state.h"
#include "gl_env.h"
#include "gl_includes.h"
#include "process.h"
#include "render/frame.h"

namespace {

constexpr int framesPerCombination = 25;
constexpr long allowedGrowthKiB = 2048 + sanitizerQuarantineMiB * 1024;

} // namespace

using LongRunTest = FrameTest;

TEST_F(LongRunTest, ThousandsOfFramesInEveryModeLeaveNoErrorNoStackDriftNoGrowth)
{
    const int sizes[][2] = {{400, 300}, {1, 1}, {1000, 900}, {640, 120}, {90, 700}, {400, 300}};
    long warmedUp = 0;
    int frames = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& size : sizes) {
            ASSERT_TRUE(resizeWindow(size[0], size[1])) << "no reshape to " << size[0] << " x " << size[1];
            for (int combination = 0; combination < 6; ++combination) {
                stencilFlag = combination % 2 == 1;
                if (combination % 2 == 0) {
                    keyboardCB('d', 0, 0); // filled, wireframe, points, in turn
                }
                cameraAngleY += 3.0f;
                for (int i = 0; i < framesPerCombination; ++i, ++frames) {
                    displayCB();
                }
                SCOPED_TRACE("after " + std::to_string(frames) + " frames at " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1]) + ", drawMode " + std::to_string(drawMode) +
                             (stencilFlag ? ", stencil fill" : ", lit"));
                ASSERT_EQ(glErrors(), "");
                ASSERT_EQ(stacksOffBalance(), "");
            }
        }
        glFinish();
        // The first two rounds let the driver reach its working size at every window size.
        if (round == 1) {
            warmedUp = residentKiB(0);
        }
    }
    const long atEnd = residentKiB(0);
    std::cout << frames << " frames; resident " << warmedUp << " KiB after the second round, " << atEnd
              << " KiB after the third\n";
    EXPECT_LE(atEnd - warmedUp, allowedGrowthKiB) << "resident memory grows with frames";
}
