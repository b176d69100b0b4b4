// SPDX-License-Identifier: MIT
// The tests' one clock: monotonic time stamps, and waiting for a condition until a deadline.
#include "clock.h"

#include <chrono>
#include <ctime>
#include <thread>

long long monotonicNs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now); // cannot fail for a clock that exists
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}
