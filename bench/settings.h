// SPDX-License-Identifier: MIT
// How the bench measures, written once for the code that measures and the report that says it.
#pragma once

#include <utility>

constexpr int benchRepetitions = 5; // runs of each in-process benchmark; the report gives their median
constexpr double idleSeconds = 6.0; // how long the real binary is watched while idle
constexpr int startUpRuns = 9;      // starts of the real binary and of each floor program

// The window sizes the frames are timed at, in turns with their floor.
constexpr std::pair<int, int> benchWindowSizes[] = {{400, 300}, {800, 600}, {1920, 1080}, {3840, 2160}};
