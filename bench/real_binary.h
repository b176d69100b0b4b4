// SPDX-License-Identifier: MIT
// The real binary, measured from outside on the bench's X server: its idle frame rhythm and CPU
// time, and how long it takes from exec to its first finished frame.
#pragma once

#include <string>
#include <vector>

struct Gaps {
    double shortestMs = 0, medianMs = 0, longestMs = 0;
};

struct Pacing {
    int frames = 0;
    double framesPerSecond = 0, cpuPerFrameMs = 0, cpuPerSecondMs = 0;
    Gaps swaps, starts;         // between consecutive swaps, and between consecutive clears
    std::vector<double> gapsMs; // every gap between swaps
};

// The program left idle for `seconds` after its start-up.
Pacing idlePacing(const std::string& display, double seconds);

struct StartUps {
    double programMs = 0, floorMs = 0, drawingFloorMs = 0; // medians
    int runs = 0;
};

// Exec to the end of the first swap, for the program and the two floor programs, in turns.
StartUps startUps(const std::string& display, int runs);
