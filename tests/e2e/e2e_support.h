// SPDX-License-Identifier: MIT
// The built binary on a private Xvfb, watched and driven from outside: its window, what the
// server shows in it, real XTEST input, and a trace of its swaps and polygon-mode changes.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

#include "clock.h"
#include "image.h"
#include "pictures.h"
#include "process.h"
#include "program_under_test.h"
#include "x_client.h"

struct Launch {
    std::string executable = programUnderTest(); // what to exec
    std::vector<std::string> arguments;          // after argv[0]
    std::string argv0 = programUnderTest();      // as invoked
    bool emptyArgv = false;                      // start it with no arguments at all, not even argv[0]
    std::string workingDirectory;                // "" for ours
    bool withoutStencil = false;                 // drop the stencil request from the display mode
    std::string display;                         // DISPLAY to give it; "" for the test's private server
    bool noDisplay = false;                      // give it an empty DISPLAY instead
    bool waitForWindow = true;                   // false: only start it
    std::vector<std::string> environment;        // NAME=value entries for it
    std::string traceShim;                       // the trace library to preload; "" for the build's
    Stream standardInput = Stream::file;         // file: /dev/null
    Stream standardOutput = Stream::file;        // file: kept for standardOutput()
    Stream standardError = Stream::file;         // file: kept for standardError()
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits for its window; fails the test when none appears.
    void launch(const Launch& how = Launch{});

    Image grab(const std::string& label); // the window as shown now, kept for failure reports
    Image grabAfterFrames(const std::string& label, int frames = 3); // once a few frames have been swapped
    void waitForFrames(int frames, int timeoutMs = 5000);

    // Real input at a position inside the window (window pixels).
    void pointAt(int x, int y);
    void key(const char* keysym);
    void drag(unsigned int button, int fromX, int fromY, int toX, int toY);

    std::vector<long long> swapTimesNs() const;
    std::vector<long long> frameStartTimesNs() const; // each frame's clear
    std::vector<long long> polygonModes() const;
    std::vector<std::string> frameFaults() const; // "glerror N" and "stacks MMPPAA" lines
    std::string standardOutput() const;
    std::string standardError() const;
    // True once the program has ended; its wait status in *status. The one way a test says it
    // means the program to end: any other end fails the test, saying how it ended.
    bool endsWithin(int timeoutMs, int* status);
    // How the program ended when it is no longer running ("it exited with status 0"), "" while
    // it runs; it is reaped then.
    std::string howItEnded();

    std::string display_;
    Display* x_ = nullptr;
    Window window_ = 0;
    pid_t pid_ = -1;
    std::string tracePath_, stdoutPath_, stderrPath_;

  private:
    std::string ended_; // how the program ended, once it is reaped outside endsWithin
    SeenPictures seen_;
};

int countBetween(const std::vector<long long>& times, long long fromNs, long long toNs);
