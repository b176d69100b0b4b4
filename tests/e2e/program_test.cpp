// SPDX-License-Identifier: MIT
// The built binary from outside: its window's title, size and place, what it prints, its idle
// frame rhythm, the window without stencil planes (also with closed or broken standard
// streams), and the window manager's close.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "pictures.h"
#include "png_file.h"

namespace {

struct TitleCase {
    const char* name;
    std::string argv0;
    std::vector<std::string> arguments;
    bool inBinaryDirectory;
};

// Test names and failure messages show the case by its name.
void PrintTo(const TitleCase& value, std::ostream* out) { *out << value.name; }

const std::string binaryDirectory = std::filesystem::path(TEAPOT_BINARY).parent_path().string();

} // namespace

class TitleTest : public ProgramTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, WindowIsTitledArgv0AndOpens400x300At100x100Silently)
{
    const TitleCase& invocation = GetParam();
    Launch how;
    how.argv0 = invocation.argv0;
    how.arguments = invocation.arguments;
    how.workingDirectory = invocation.inBinaryDirectory ? binaryDirectory : "";
    launch(how);
    waitForFrames(5);

    EXPECT_EQ(windowTitle(x_, window_), invocation.argv0);
    const WindowPlace place = windowPlace(x_, window_);
    EXPECT_EQ(place.width, 400);
    EXPECT_EQ(place.height, 300);
    EXPECT_EQ(place.x, 100);
    EXPECT_EQ(place.y, 100);
    EXPECT_EQ(standardOutput(), "") << "nothing is printed when the window has stencil planes";
}

INSTANTIATE_TEST_SUITE_P(
    Invocations, TitleTest,
    ::testing::Values(TitleCase{"AbsolutePath", TEAPOT_BINARY, {}, false},
                      TitleCase{"RelativePathWithGeometry", "./teapot-stencil", {"-geometry", "640x480+5+5"}, true},
                      TitleCase{"RelativePathWithSeveralOptions",
                                "./teapot-stencil",
                                {"-geometry", "=200x100-0-0", "-direct", "-gldebug"},
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, WithAnEmptyArgumentVectorTheWindowTakesTheProgramsName)
{
    Launch how;
    how.emptyArgv = true;
    how.waitForWindow = false;
    launch(how);
    window_ = waitForWindow(x_, "teapot-stencil", 10000);
    ASSERT_NE(window_, 0U) << "no window titled teapot-stencil";
    const Image shown = grabAfterFrames("empty argv");
    EXPECT_GT(countPixels(shown, isGolden), 6000) << "the lit teapot should show in gold";
}

TEST_F(ProgramTest, ShowsTheLitGoldTeapotOnWhiteWithTheBlueText)
{
    launch();
    const Image shown = grabAfterFrames("start");
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}, {200, 40}}) {
        EXPECT_TRUE(isWhite(shown.at(x, y))) << x << "," << y << " is " << describe(shown.at(x, y));
    }
    EXPECT_GT(countPixels(shown, isGolden), 6000) << "the lit teapot should show in gold";
    EXPECT_GT(countPixels(shown, isBlue, topLineBox), 150) << "top line";
    EXPECT_GT(countPixels(shown, isBlue, bottomLineBox), 300) << "bottom line";
    EXPECT_EQ(countPixels(shown, isBlack), 0) << "the stencil fill is off at start";
}

// The trace library, as every library the checks preload, loads from a folder whose path holds
// a space, as a build folder in "my work" has: the program is traced, and draws.
TEST_F(ProgramTest, ItsTraceLibraryLoadsFromAFolderWhosePathHoldsASpace)
{
    const std::filesystem::path folder = artifactPath("in my work " + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path shim = folder / std::filesystem::path(TEAPOT_TRACE_SHIM).filename();
    std::filesystem::copy_file(TEAPOT_TRACE_SHIM, shim, std::filesystem::copy_options::overwrite_existing);
    Launch how;
    how.traceShim = shim.string();
    launch(how);
    // Frames are counted by the traced swaps: none come from a library that did not load.
    EXPECT_GT(countPixels(grabAfterFrames("lit"), isGolden), 6000) << "the lit teapot should show in gold";
    std::filesystem::remove_all(folder);
}

TEST_F(ProgramTest, WithoutStencilPlanesPrintsOneErrorLineAndKeepsDrawing)
{
    Launch how;
    how.withoutStencil = true;
    launch(how);
    waitForFrames(10);
    EXPECT_EQ(standardOutput(), "ERROR: No stencil buffer!\n");

    // It goes on drawing: the lit teapot, and at SPACE the fill, which without stencil planes
    // still blackens the teapot because the stencil test then passes everywhere.
    const Image lit = grabAfterFrames("lit");
    EXPECT_GT(countPixels(lit, isGolden), 6000) << "the lit teapot should show in gold";
    pointAt(200, 150);
    key("space");
    const Image fill = grabAfterFrames("stencil-fill");
    EXPECT_GT(countPixels(fill, isBlack), 6000)
        << "without stencil planes the stencil fill should still paint the silhouette black";
    EXPECT_EQ(standardOutput(), "ERROR: No stencil buffer!\n") << "the line is written once";
}

// With one stencil bit-plane (as the trace library reports it to the program's query) the
// window has a stencil buffer: no error line.
TEST_F(ProgramTest, WithOneStencilPlaneItPrintsNoErrorLine)
{
    Launch how;
    how.environment = {"TEAPOT_STENCIL_BITS=1"};
    launch(how);
    waitForFrames(10);
    EXPECT_EQ(standardOutput(), "") << "one stencil bit-plane is a stencil buffer";
}

// The signals a program ignores: the SigIgn mask of /proc/PID/status.
unsigned long long ignoredSignals(pid_t pid)
{
    for (const std::string& line : linesOf(readFile("/proc/" + std::to_string(pid) + "/status"))) {
        if (line.rfind("SigIgn:", 0) == 0) {
            return std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return ~0ULL;
}

struct StreamCase {
    const char* name;
    Stream standardInput;
    Stream standardOutput;
    Stream standardError;
    std::vector<std::string> environment;
};

void PrintTo(const StreamCase& value, std::ostream* out) { *out << value.name; }

class StreamTest : public ProgramTest, public ::testing::WithParamInterface<StreamCase> {};

// Without stencil planes the program writes its error line at start. Whether standard output
// is closed (where the X connection would otherwise take its number), with standard input too,
// or a pipe nobody reads, and whether Mesa's messages meet a closed standard error, the program
// draws, answers keys and quits as usual; and SIGPIPE, which it ignores while it writes the
// line, is the system's again afterwards.
TEST_P(StreamTest, WithoutStencilPlanesItDrawsAnswersAndQuitsWhateverItsStreams)
{
    const StreamCase& streams = GetParam();
    Launch how;
    how.withoutStencil = true;
    how.standardInput = streams.standardInput;
    how.standardOutput = streams.standardOutput;
    how.standardError = streams.standardError;
    how.environment = streams.environment;
    launch(how);
    EXPECT_GT(countPixels(grabAfterFrames("lit"), isGolden), 6000) << "the lit teapot should show in gold";
    // Asked once it has drawn frames: the line is written before the first, once the window is
    // up, which is all that launch() waits for.
    EXPECT_EQ(ignoredSignals(pid_) & (1ULL << (SIGPIPE - 1)), 0ULL) << "SIGPIPE is still ignored after the error line";
    pointAt(200, 150);
    key("space");
    EXPECT_GT(countPixels(grabAfterFrames("stencil-fill"), isBlack), 6000)
        << "after SPACE the stencil fill should paint the silhouette black";
    setKey(x_, "Escape", true);
    int status = -1;
    ASSERT_TRUE(endsWithin(3000, &status)) << "ESC did not end it";
    setKey(x_, "Escape", false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    ::testing::Values(
        StreamCase{"StandardOutputClosed", Stream::file, Stream::closed, Stream::file, {}},
        StreamCase{"StandardInputAndOutputClosed", Stream::closed, Stream::closed, Stream::file, {}},
        StreamCase{"StandardOutputPipeWithoutReader", Stream::file, Stream::pipeWithoutReader, Stream::file, {}},
        StreamCase{
            "StandardErrorClosedUnderMesaDebug", Stream::file, Stream::file, Stream::closed, {"LIBGL_DEBUG=verbose"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, IdleFramesComeEvery33Milliseconds)
{
    launch();
    waitForFrames(5);
    // The gaps between the frames' starts over a window of 3 s, shortest first. Frames are timed
    // by their start, the clear, so that one slow frame followed by a quick one does not look
    // like two requests close together.
    const auto gapsOverAWindow = [this] {
        const long long from = monotonicNs();
        usleep(3000000);
        const long long to = monotonicNs();
        std::vector<long long> starts = frameStartTimesNs();
        starts.erase(std::remove_if(starts.begin(), starts.end(), [&](long long t) { return t < from || t >= to; }),
                     starts.end());
        std::vector<double> gapsMs;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            gapsMs.push_back(static_cast<double>(starts[i] - starts[i - 1]) / 1e6);
        }
        std::sort(gapsMs.begin(), gapsMs.end());
        return gapsMs;
    };
    // The timer re-arms itself first thing on every tick, so a frame starts a whole interval
    // after the last one began, plus the moment the toolkit takes to notice: the median gap is
    // 33.2 ms on an idle machine. A machine whose every core is busy with other work can be late
    // to wake the program, which only ever lengthens gaps (a median of 36 ms measured with four
    // busy processes a core): so up to three windows are measured, until one's median is not
    // over the limit. The toolkit counts whole milliseconds, so a timer's gaps come up to one
    // short: a 34 ms timer's median was 33.99 ms once, which no limit can tell from a late 33 ms
    // one. A timer of 35 ms or more is over the limit in every window however quiet the machine
    // (its median 35.1-35.3 ms on an idle one), and one faster than 33 ms is under the lower
    // limit in the first. One gap can come a little short (32.4 ms measured), but a gap far
    // shorter means something else asks for frames.
    double median = 0;
    for (int window = 0; window < 3; ++window) {
        const std::vector<double> gapsMs = gapsOverAWindow();
        ASSERT_GE(gapsMs.size(), 20U / timeScale())
            << "frames stop coming: " << gapsMs.size() << " gaps between frames in 3 s";
        median = gapsMs[gapsMs.size() / 2];
        std::cout << gapsMs.size() + 1 << " frames in 3 s; gaps between their starts: shortest " << gapsMs.front()
                  << " ms, median " << median << " ms, longest " << gapsMs.back() << " ms\n";
        EXPECT_GE(gapsMs.front(), 28.0) << "two frames " << gapsMs.front()
                                        << " ms apart: something else asks for frames";
        // Only lateness can be the machine's; a median within the limit, or under it, is the timer's.
        if (timeScale() != 1 || median <= 34.0) {
            break;
        }
    }
    if (timeScale() == 1) {
        EXPECT_GE(median, 32.5) << "half the frames come sooner than every 32.5 ms: the timer is faster than 33 ms";
        EXPECT_LE(median, 34.0) << "in each of three windows half the frames come later than every 34 ms: the timer "
                                   "should be 33 ms";
    } else {
        // Emulated, a frame may take longer to draw than the timer's interval; frames must still
        // keep coming.
        EXPECT_LE(median, 33.0 * timeScale()) << "frames come far too seldom even for a slow machine";
    }
}

TEST_F(ProgramTest, ClosingTheWindowEndsItWithStatusZero)
{
    launch();
    waitForFrames(3);
    sendDeleteWindow(x_, window_);
    int status = -1;
    ASSERT_TRUE(endsWithin(5000, &status)) << "the program did not end on WM_DELETE_WINDOW";
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
