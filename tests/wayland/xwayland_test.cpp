// SPDX-License-Identifier: MIT
// The program on a Wayland desktop: under a headless weston with Xwayland it opens its
// 400 x 300 window, draws the very frames it draws on Xvfb, lit and stencil-filled, takes SPACE,
// and ends with status 0 on ESC. Xwayland's XTEST pointer motion brings that server down, so
// keys are sent to the window as X events.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clock.h"
#include "image.h"
#include "png_file.h"
#include "process.h"
#include "settled_frame.h"
#include "suite_required.h"
#include "x_client.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

// A headless weston of the test's own, with a private runtime folder; its Xwayland display.
class Weston {
  public:
    bool start(std::string* error)
    {
        // The runtime folder holds weston's socket, whose path must stay short whatever the
        // build folder's is; mkdtemp makes it private (0700), as weston asks.
        runtime_ = socketFolder("teapot-wayland");
        if (runtime_.empty()) {
            *error = "cannot make a runtime folder for weston";
            return false;
        }
        const std::string log = artifactPath("weston-" + std::to_string(getpid()) + ".log");
        ProgramRun run;
        run.executable = "/usr/bin/env";
        run.arguments = {"/usr/bin/env",
                         "weston",
                         "--backend=headless-backend.so",
                         "--xwayland",
                         "--socket=teapot-" + std::to_string(getpid()),
                         "--log=" + log};
        run.environment = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=", "DISPLAY="};
        run.stderrPath = artifactPath("weston-" + std::to_string(getpid()) + ".stderr");
        pid_ = startProgram(run);
        // weston names the X display it has made ready for Xwayland once it listens on it.
        const std::regex listening("xserver listening on display (:[0-9]+)");
        std::smatch found;
        std::string printed;
        waitUntil(
            [&] {
                printed = readFile(log);
                return std::regex_search(printed, found, listening) || !isRunning(pid_);
            },
            10000, 50);
        if (!found.empty()) {
            display_ = found[1];
            return true;
        }
        *error = "weston made no X display: " + readFile(log) + readFile(run.stderrPath);
        return false;
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            if (!waitForExit(pid_, 5000, &status)) {
                killProgram(pid_);
            }
        }
        if (!runtime_.empty()) {
            fs::remove_all(runtime_);
        }
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string runtime_, display_;
};

struct Shown {
    Image lit, stencilFill;
    WindowPlace place;
    std::string ending; // how the program ended after ESC
    bool endedWithZero = false;
};

// Starts the program on a display, lets it draw, presses SPACE, then ESC.
Shown runOn(const std::string& display)
{
    Shown shown;
    Display* x = openDisplay(display);
    if (x == nullptr) {
        shown.ending = "cannot open " + display;
        return shown;
    }
    ProgramRun run;
    run.executable = TEAPOT_BINARY;
    run.arguments = {TEAPOT_BINARY};
    const std::string trace = artifactPath("xwayland-trace-" + std::to_string(getpid()));
    removeFile(trace);
    run.environment = preloading(TEAPOT_TRACE_SHIM);
    run.environment.insert(run.environment.end(), {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1",
                                                   "WAYLAND_DISPLAY=", "TEAPOT_TRACE=" + trace});
    const pid_t pid = startProgram(run);
    const Window window = waitForWindow(x, TEAPOT_BINARY, 20000);
    std::string drawing;
    if (window != 0) {
        shown.place = windowPlace(x, window);
        shown.lit = settledFrame(x, window, trace, &drawing);
        sendKey(x, window, "space");
        if (drawing.empty()) {
            shown.stencilFill = settledFrame(x, window, trace, &drawing);
        }
        sendKey(x, window, "Escape");
    }
    int status = -1;
    if (waitForExit(pid, 5000, &status)) {
        shown.endedWithZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        shown.ending = "wait status " + std::to_string(status);
    } else {
        killProgram(pid);
        shown.ending = window == 0 ? "no window appeared" : "still running after ESC";
    }
    if (!drawing.empty()) {
        shown.endedWithZero = false;
        shown.ending = drawing;
    }
    removeFile(trace);
    XCloseDisplay(x);
    return shown;
}

} // namespace

TEST(Xwayland, OpensItsWindowDrawsTheSameFramesTakesSpaceAndQuitsOnEsc)
{
    if (!hasCommand("weston") || !hasCommand("Xwayland")) {
        TEAPOT_SKIP_UNLESS_REQUIRED("weston or Xwayland is not installed (scripts/setup.sh wayland installs them)");
    }
    std::string error;
    const std::string xvfb = startPrivateXvfb(&error);
    ASSERT_FALSE(xvfb.empty()) << error;
    const Shown expected = runOn(xvfb);
    ASSERT_TRUE(expected.endedWithZero) << "on Xvfb: " << expected.ending;

    Weston weston;
    ASSERT_TRUE(weston.start(&error)) << error;
    const Shown shown = runOn(weston.display());
    weston.stop();

    EXPECT_TRUE(shown.endedWithZero) << "under Xwayland: " << shown.ending;
    EXPECT_EQ(shown.place.width, 400);
    EXPECT_EQ(shown.place.height, 300);
    for (const auto& [name, on, off] : {std::tuple{"lit", &shown.lit, &expected.lit},
                                        std::tuple{"stencil-fill", &shown.stencilFill, &expected.stencilFill}}) {
        const int differing = differingPixels(*on, *off);
        EXPECT_EQ(differing, 0) << name << ": " << differing << " pixels differ; Xwayland "
                                << savePicture(*on, std::string("xwayland-") + name) << ", Xvfb "
                                << savePicture(*off, std::string("xvfb-") + name);
    }
    // SPACE took effect: a gold teapot first, then its black silhouette.
    EXPECT_GT(countPixels(shown.lit, isGolden), 6000);
    EXPECT_GT(countPixels(shown.stencilFill, isBlack), 6000);
    EXPECT_EQ(countPixels(shown.stencilFill, isGolden), 0);
}
