// SPDX-License-Identifier: MIT
// The built binary on a private Xvfb, watched and driven from outside: its window, what the
// server shows in it, real XTEST input, and a trace of its swaps and polygon-mode changes.
#include "e2e_support.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include <unistd.h>

#include "png_file.h"
#include "process.h"
#include "trace_file.h"
#include "xvfb.h"

namespace {

// Builds an artifact path from test name, stem and process id, so tests running side by side don't
// write to each other's files. It needs a running test, because gtest has no current test info
// outside one.
std::string uniqueName(const std::string& stem)
{
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string name = test + "-" + stem + "-" + std::to_string(getpid());
    for (char& c : name) {
        // Parameterized tests have a slash in their names, which would otherwise be taken as a
        // directory: `Keys/Space` becomes `Keys_Space`.
        c = (c == '/' ? '_' : c);
    }
    return artifactPath(name);
}

} // namespace

// Counts over a half-open span, start included and end excluded, so adjoining spans never count a
// time twice: of 10, 20 and 30, the span from 10 to 30 holds two.
int countBetween(const std::vector<long long>& times, long long fromNs, long long toNs)
{
    int count = 0;
    for (long long time : times) {
        count += time >= fromNs && time < toNs ? 1 : 0;
    }
    return count;
}

// The server has to be up before the connection is opened. A failed assertion here skips the test
// body but not `TearDown`, which therefore has to cope with a null `x_`.
void ProgramTest::SetUp()
{
    std::string error;
    display_ = startPrivateXvfb(&error);
    ASSERT_FALSE(display_.empty()) << error;
    x_ = openDisplay(display_);
    ASSERT_NE(x_, nullptr) << "cannot connect to the private server " << display_;
    tracePath_ = uniqueName("trace.txt");
    stdoutPath_ = uniqueName("stdout.txt");
    stderrPath_ = uniqueName("stderr.txt");
    // A file left under the same name, possible once process ids repeat, must not add its swaps to
    // this run's.
    removeFile(tracePath_);
}

// How a program that is no longer running ended, in words; "" while it runs.
std::string ProgramTest::howItEnded()
{
    // An exit status can be collected only once, so the wording is kept for later callers.
    if (!ended_.empty()) {
        return ended_;
    }
    if (pid_ <= 0 || isRunning(pid_)) {
        return "";
    }
    int status = 0;
    if (!waitForExit(pid_, 1000, &status)) {
        return "";
    }
    // Forgotten once collected, because the system may give the number to another process before
    // `TearDown` kills what `pid_` names.
    pid_ = -1;
    ended_ = WIFEXITED(status) ? "it exited with status " + std::to_string(WEXITSTATUS(status))
                               : "it was killed by signal " + std::to_string(WTERMSIG(status));
    return ended_;
}

void ProgramTest::TearDown()
{
    // A test that meant the program to end says so with endsWithin; any other end is a fault.
    const std::string ended = howItEnded();
    // Comes before the `HasFailure` check, so that an unexpected end also keeps the trace and
    // output files.
    if (!ended.empty()) {
        ADD_FAILURE() << "the program ended before the test was over: " << ended;
    }
    if (HasFailure()) {
        saveSeenPictures(seen_, ::testing::UnitTest::GetInstance()->current_test_info()->name(), "window");
        std::cout << "program trace: " << tracePath_ << "\nprogram output: " << stdoutPath_ << ", " << stderrPath_
                  << "\n";
    } else {
        removeFile(tracePath_);
        removeFile(stdoutPath_);
        removeFile(stderrPath_);
    }
    killProgram(pid_);
    if (x_ != nullptr) {
        XCloseDisplay(x_);
    }
    stopPrivateXvfb();
}

void ProgramTest::launch(const Launch& how)
{
    ProgramRun run;
    run.executable = how.executable;
    // Leaving out argv[0] moves any further arguments up, so the first of them would take its
    // place.
    if (!how.emptyArgv) {
        run.arguments.push_back(how.argv0);
    }
    run.arguments.insert(run.arguments.end(), how.arguments.begin(), how.arguments.end());
    run.environment = preloading(how.traceShim.empty() ? TEAPOT_TRACE_SHIM : how.traceShim);
    // `DISPLAY` is empty for a run without a display, otherwise the test's own choice, and the
    // private server by default. Software rendering keeps Mesa's pictures independent of the
    // machine's graphics card.
    run.environment.insert(run.environment.end(), {"DISPLAY=" + (how.noDisplay         ? ""
                                                                 : how.display.empty() ? display_
                                                                                       : how.display),
                                                   "LIBGL_ALWAYS_SOFTWARE=1", "TEAPOT_TRACE=" + tracePath_});
    run.environment.insert(run.environment.end(), how.environment.begin(), how.environment.end());
    if (how.withoutStencil) {
        run.environment.emplace_back("TEAPOT_NO_STENCIL=1");
    }
    run.stdoutPath = stdoutPath_;
    run.stderrPath = stderrPath_;
    run.stdinStream = how.standardInput;
    run.stdoutStream = how.standardOutput;
    run.stderrStream = how.standardError;
    run.workingDirectory = how.workingDirectory;
    pid_ = startProgram(run);
    ASSERT_GT(pid_, 0);
    // Runs that are expected to open no window return here, with `window_` not set by this launch.
    if (!how.waitForWindow) {
        return;
    }
    window_ = waitForAnyWindow(x_, 10000);
    ASSERT_NE(window_, 0u) << "the program opened no window";
}

Image ProgramTest::grab(const std::string& label)
{
    Image image = grabWindow(x_, window_);
    // An empty picture means the window could not be read. The size is zeroed to match, so loops
    // over the returned picture visit no pixels.
    if (image.rgba.empty()) {
        const std::string ended = howItEnded();
        ADD_FAILURE() << "the window is gone before the picture \"" << label << "\" could be taken"
                      << (ended.empty() ? "" : ": the program ended, " + ended);
        image.width = image.height = 0;
        return image;
    }
    seen_.emplace_back(label, image);
    return image;
}

// Waits for frames beyond those already traced: with 120 swaps recorded and 3 wanted, the target
// is 123.
void ProgramTest::waitForFrames(int frames, int timeoutMs)
{
    const std::size_t target = swapTimesNs().size() + static_cast<std::size_t>(frames);
    // The wait also stops when the program dies, so a crash is reported without sitting out the
    // timeout; the second count tells the two outcomes apart.
    const bool drew = waitUntil([&] { return swapTimesNs().size() >= target || !isRunning(pid_); }, timeoutMs) &&
                      swapTimesNs().size() >= target;
    if (!drew) {
        const std::string ended = howItEnded();
        FAIL() << "the program stopped drawing: " << target - swapTimesNs().size() << " of " << frames
               << " frames missing after " << timeoutMs << " ms"
               << (ended.empty() ? "" : "; it is no longer running: " + ended);
    }
}

Image ProgramTest::grabAfterFrames(const std::string& label, int frames)
{
    // A failure in there returns only from `waitForFrames`, so the picture is still taken and kept
    // for the report.
    waitForFrames(frames);
    return grab(label);
}

// Takes window coordinates and adds the window's current place on the screen: with the window at
// (100, 100), the point (20, 30) becomes (120, 130).
void ProgramTest::pointAt(int x, int y)
{
    const WindowPlace place = windowPlace(x_, window_);
    movePointerTo(x_, place.x + x, place.y + y);
}

void ProgramTest::key(const char* keysym) { tapKey(x_, keysym); }

void ProgramTest::drag(unsigned int button, int fromX, int fromY, int toX, int toY)
{
    const WindowPlace place = windowPlace(x_, window_);
    pointAt(fromX, fromY);
    setButton(x_, button, true);
    dragPointer(x_, place.x + fromX, place.y + fromY, place.x + toX, place.y + toY, 10);
    setButton(x_, button, false);
}

std::vector<long long> ProgramTest::swapTimesNs() const { return traceTimes(tracePath_, "swap"); }
// A frame's start is the traced clear, as `displayCB` clears before it draws anything.
std::vector<long long> ProgramTest::frameStartTimesNs() const { return traceTimes(tracePath_, "clear"); }
std::vector<long long> ProgramTest::polygonModes() const { return traceValues(tracePath_, "polygon"); }
// Lists faults grouped by kind, not in the order they happened, each as kind and value, such as
// `stacks 2`. An empty list means the trace holds neither kind.
std::vector<std::string> ProgramTest::frameFaults() const
{
    std::vector<std::string> faults;
    for (const char* kind : {"glerror", "stacks"}) {
        for (long long value : traceValues(tracePath_, kind)) {
            faults.push_back(std::string(kind) + " " + std::to_string(value));
        }
    }
    return faults;
}

std::string ProgramTest::standardOutput() const { return readFile(stdoutPath_); }
std::string ProgramTest::standardError() const { return readFile(stderrPath_); }

// Marks the end as intended: `pid_` is dropped while `ended_` stays empty, so `TearDown` reports
// no fault. On a timeout `pid_` is kept, and the program is still killed there. It also returns
// false if `howItEnded` has already collected the exit.
bool ProgramTest::endsWithin(int timeoutMs, int* status)
{
    if (pid_ <= 0 || !waitForExit(pid_, timeoutMs, status)) {
        return false;
    }
    pid_ = -1;
    return true;
}
