// SPDX-License-Identifier: MIT
// The frame timer: asks for a new frame about every 33 ms for the life of the process.
#pragma once

constexpr int frameIntervalMs = 33; // also the value the timer passes to itself

void timerCB(int value);
