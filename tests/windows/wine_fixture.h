// SPDX-License-Identifier: MIT
// The Windows program under Wine, for the tests: one private Xvfb and one Wine prefix for the
// whole test process (made before the first test), and the fixture that starts the Windows
// program, or the native one beside it, and reads what its window shows.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "image.h"
#include "png_file.h"
#include "process.h"
#include "settled_frame.h"
#include "suite_required.h"
#include "x_client.h"

// The Windows program make windows built (TEAPOT_WINDOWS_EXE), "" when none is named.
std::string windowsExe();
// The private X server and Wine prefix, "" until the environment has made them.
extern std::string wineDisplay;
extern std::string winePrefix;
// The environment a program under Wine gets: the private server and prefix, no chatter.
std::vector<std::string> wineEnvironment();
// How Windows spells a path under Wine, which is the program's title there.
std::string windowsPath(const std::string& path);

struct Running {
    pid_t pid = -1;
    Window window = 0;
    WindowPlace place;
    std::string trace; // its swaps, and for the Windows program the stencil bits it read
};

class WineTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (windowsExe().empty() || !std::filesystem::exists(windowsExe())) {
            TEAPOT_SKIP_UNLESS_REQUIRED(
                "no Windows program: TEAPOT_WINDOWS_EXE names none (make test-windows builds it)");
        }
        if (winePrefix.empty()) {
            TEAPOT_SKIP_UNLESS_REQUIRED("Wine is not installed (scripts/setup.sh windows installs it)");
        }
        // Wine destroys a window a moment after its process ends; a look at a window that has just
        // gone is caught by the X helpers and retried, no reason to end the test process.
        x_ = openDisplay(wineDisplay);
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override
    {
        for (const pid_t pid : running_) {
            killProgram(pid);
        }
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }

    // The window of a program that has ended is gone before the next one starts, so the next
    // window found by its title is the new program's.
    void waitUntilGone(const std::string& title)
    {
        EXPECT_TRUE(waitUntil([&] { return windowTitled(x_, title) == 0; }, 15000, 50))
            << "the window of an earlier program titled " << title << " is still there";
    }

    // Starts a program and waits for its window. Its standard error (where freeglut on Windows
    // says "CreateDC failed", as it reads DISPLAY there too) goes to a file of the test's.
    Running start(bool underWine, const std::string& exe = windowsExe(),
                  const std::vector<std::string>& environment = {}, const std::string& stdoutPath = "")
    {
        ProgramRun run;
        std::string title;
        const std::string kind = underWine ? "windows" : "native";
        Running program;
        program.trace = artifactPath("wine-test-trace-" + kind);
        removeFile(program.trace);
        if (underWine) {
            run.executable = "/usr/bin/env";
            run.arguments = {"/usr/bin/env", "wine", exe};
            run.environment = wineEnvironment();
            for (const std::string& entry : preloading(TEAPOT_WINE_GL_SHIM)) {
                run.environment.push_back(entry);
            }
            title = windowsPath(exe);
        } else {
            run.executable = TEAPOT_BINARY;
            run.arguments = {TEAPOT_BINARY};
            run.environment = preloading(TEAPOT_TRACE_SHIM);
            run.environment.insert(run.environment.end(), {"DISPLAY=" + wineDisplay, "LIBGL_ALWAYS_SOFTWARE=1"});
            title = TEAPOT_BINARY;
        }
        run.environment.emplace_back("TEAPOT_TRACE=" + program.trace);
        run.environment.insert(run.environment.end(), environment.begin(), environment.end());
        waitUntilGone(title);
        run.stdoutPath = stdoutPath;
        run.stderrPath = artifactPath("wine-test-stderr-" + kind);
        program.pid = startProgram(run);
        running_.push_back(program.pid);
        program.window = waitForWindow(x_, title, 20000);
        EXPECT_NE(program.window, 0U) << "no window titled " << title;
        if (program.window != 0) {
            program.place = windowPlace(x_, program.window);
            // Without a window manager Wine gives the keyboard to the window under the pointer.
            movePointerTo(x_, program.place.x + 200, program.place.y + 150);
        }
        return program;
    }

    // What the window shows once the frames after the last input have been drawn.
    Image frameOf(const Running& program)
    {
        std::string error;
        Image shown = settledFrame(x_, program.window, program.trace, &error);
        EXPECT_EQ(error, "");
        return shown;
    }

    // A program that has ended and been waited for is no longer the test's to kill: its pid may
    // already belong to another process.
    void forget(pid_t pid) { running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end()); }

    void stop(const Running& program)
    {
        killProgram(program.pid);
        forget(program.pid);
    }

    bool endsWithStatusZero(const Running& program, int timeoutMs, std::string* how)
    {
        int status = -1;
        const bool ended = waitForExit(program.pid, timeoutMs, &status);
        *how = ended ? "wait status " + std::to_string(status) : "still running";
        if (ended) {
            forget(program.pid);
        }
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Display* x_ = nullptr;
    std::vector<pid_t> running_; // started and not yet waited for
};
