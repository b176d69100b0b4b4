// SPDX-License-Identifier: MIT
// The tests' one clock: monotonic time stamps, and waiting for a condition until a deadline.
#pragma once

#include <functional>

// Nanoseconds on the monotonic clock, the one the program's trace is stamped with too.
long long monotonicNs();

// Asks `done` until it holds or timeoutMs have passed (at least once either way), sleeping
// pollMs between asks; true when it held. With TEAPOT_WAIT_LOG naming a file, every wait adds
// a line to it: where it is written (the caller's file and line, which the compiler fills in;
// a wait that is a pause rather than a deadline passes a null file and is left out), its
// deadline, how long it took, and whether it held (scripts/wait-report.sh sums them up).
// A deadline of so many milliseconds on this build's machine: the same on a native one, longer
// where the build was configured for a slower one (TEAPOT_TIME_SCALE, as for an emulated run).
int scaledDeadlineMs(int timeoutMs);
// How many times slower than a native machine this build's tests may run (1 but emulated).
int timeScale();

bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 5, const char* file = __builtin_FILE(),
               int line = __builtin_LINE());
