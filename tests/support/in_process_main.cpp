// SPDX-License-Identifier: MIT
// The in-process test binary's main: one private X server and the program's window for the
// whole process, made before the first test.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include "gl_env.h"
#include "program_window.h"

namespace {

// One private X server and one program window for the whole test process: the toolkit can
// be initialised only once per process.
class ProgramWindowEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        std::string display, error;
        programWindow = openProgramWindow("teapot-stencil-tests", {}, &display, &error);
        ASSERT_NE(programWindow, 0) << error;
        // Wait for the window to be shown and drawn once, as the event loop would.
        ASSERT_TRUE(pumpEventsUntil([] { return swapsSoFar() > 0; }, 10000)) << "the program window never drew a frame";
    }

    // The server is left to end with the process (it is started with a parent-death signal):
    // stopping it first would pull the display from under the toolkit while it still holds
    // the window.
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ProgramWindowEnvironment);
    return RUN_ALL_TESTS();
}
