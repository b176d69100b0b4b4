// SPDX-License-Identifier: MIT
// The tests' one clock: monotonic time stamps, and waiting for a condition until a deadline.
#pragma once

#include <functional>

// Nanoseconds on the monotonic clock, the one the program's trace is stamped with too.
long long monotonicNs();

// Asks `done` until it holds or timeoutMs have passed (at least once either way), sleeping
// pollMs between asks; true when it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 5);
