// SPDX-License-Identifier: MIT
// The tests' one clock: monotonic time stamps, and waiting for a condition until a deadline.
#pragma once

#include <functional>

// Nanoseconds on the monotonic clock, the one the program's trace is stamped with too.
long long monotonicNs();

// Where a wait is written in the tests, for the record of how long waits take; a null file
// keeps a wait that is a pause rather than a deadline out of that record.
struct WaitSite {
    const char* file;
    int line;
};
#define TEAPOT_WAIT_SITE WaitSite{__builtin_FILE(), __builtin_LINE()}

// Asks `done` until it holds or timeoutMs have passed (at least once either way), sleeping
// pollMs between asks; true when it held. With TEAPOT_WAIT_LOG naming a file, every wait adds
// a line to it: where it is written, its deadline, how long it took, and whether it held
// (scripts/wait-report.sh sums the lines up).
bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 5, WaitSite site = TEAPOT_WAIT_SITE);
