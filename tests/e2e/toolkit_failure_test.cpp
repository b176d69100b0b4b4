// SPDX-License-Identifier: MIT
// When the toolkit cannot start (no display, no GLX) the program ends promptly with the
// toolkit's own message and a non-zero status, and so it does when the X server goes away under
// it; odd command lines either start it with argv[0] as its title or are refused by the
// toolkit, and never crash it.
#include <string>
#include <vector>

#include <sys/wait.h>

#include "e2e_support.h"
#include "xvfb.h"

namespace {

// Ends within five seconds, by exit and not by a signal, with a non-zero status.
void expectToolkitRefusal(bool ended, int status, const std::string& stdoutText, const std::string& stderrText,
                          const std::string& message)
{
    ASSERT_TRUE(ended) << "the program hangs instead of ending";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(stdoutText, "") << "the program's own output stays empty";
    EXPECT_NE(stderrText.find(message), std::string::npos) << "standard error: " << stderrText;
}

} // namespace

using ToolkitFailureTest = ProgramTest;

TEST_F(ToolkitFailureTest, WithNoDisplayTheToolkitEndsItWithItsMessage)
{
    Launch how;
    how.noDisplay = true;
    how.waitForWindow = false;
    launch(how);
    int status = -1;
    const bool ended = endsWithin(5000, &status);
    expectToolkitRefusal(ended, status, standardOutput(), standardError(), "failed to open display");
}

TEST_F(ToolkitFailureTest, OnADisplayWithoutGLXTheToolkitEndsItWithItsMessage)
{
    std::string error;
    const std::string withoutGlx = startPrivateXvfb(&error, {"-extension", "GLX"});
    ASSERT_FALSE(withoutGlx.empty()) << error;
    Launch how;
    how.display = withoutGlx;
    how.waitForWindow = false;
    launch(how);
    int status = -1;
    const bool ended = endsWithin(5000, &status);
    expectToolkitRefusal(ended, status, standardOutput(), standardError(), "GLX");
}

TEST_F(ToolkitFailureTest, LosingTheXServerEndsItPromptlyWithStatusOne)
{
    Launch how;
    // Its error line meets a pipe nobody reads, so the write's guard has come and gone.
    how.withoutStencil = true;
    how.standardOutput = Stream::pipeWithoutReader;
    launch(how);
    waitForFrames(3);
    XCloseDisplay(x_);
    x_ = nullptr;
    stopPrivateXvfb();
    int status = -1;
    ASSERT_TRUE(endsWithin(2000, &status)) << "the program outlives its X server";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

struct OddCommandLine {
    const char* name;
    std::string argv0;
    std::vector<std::string> arguments;
    const char* refusal; // the toolkit's message when it refuses the line, nullptr when it starts
};

// Test names and failure messages show the case by its name.
void PrintTo(const OddCommandLine& value, std::ostream* out) { *out << value.name; }

class OddCommandLineTest : public ProgramTest, public ::testing::WithParamInterface<OddCommandLine> {};

TEST_P(OddCommandLineTest, StartsWithArgv0AsTitleOrIsRefusedByTheToolkit)
{
    const OddCommandLine& line = GetParam();
    Launch how;
    how.argv0 = line.argv0;
    how.arguments = line.arguments;
    how.waitForWindow = line.refusal == nullptr;
    launch(how);
    int status = -1;
    if (line.refusal != nullptr) {
        const bool ended = endsWithin(5000, &status);
        expectToolkitRefusal(ended, status, standardOutput(), standardError(), line.refusal);
        return;
    }
    waitForFrames(3);
    // An empty argv[0] names nothing, so the window takes the program's own name.
    EXPECT_EQ(windowTitle(x_, window_), line.argv0.empty() ? "teapot-stencil" : line.argv0);
    EXPECT_GT(countPixels(grab("started"), isGolden), 6000) << "the lit teapot should show in gold";
    pointAt(200, 150);
    setKey(x_, "Escape", true);
    ASSERT_TRUE(endsWithin(3000, &status));
    setKey(x_, "Escape", false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OddCommandLineTest,
    ::testing::Values(
        OddCommandLine{"UnknownOptions", "teapot-stencil", {"--frobnicate", "-x", "+y", "-geometry=9"}, nullptr},
        OddCommandLine{"EmptyArguments", "teapot-stencil", {"", "", ""}, nullptr},
        OddCommandLine{"EmptyArgv0", "", {}, nullptr},
        OddCommandLine{"VeryLongArgv0", "/opt/" + std::string(20000, 't') + "/teapot-stencil", {}, nullptr},
        OddCommandLine{"NonUtf8Argv0", "./tea\xff\xfe-pot\xc3\x28-\x80stencil", {}, nullptr},
        OddCommandLine{"DisplayOptionWithoutItsValue", "teapot-stencil", {"-display"}, "-display"},
        OddCommandLine{"GeometryOptionWithoutItsValue", "teapot-stencil", {"-geometry"}, "-geometry"}),
    [](const auto& info) { return std::string(info.param.name); });
