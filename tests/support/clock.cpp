// SPDX-License-Identifier: MIT
// The tests' one clock: monotonic time stamps, and waiting for a condition until a deadline.
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

long long monotonicNs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now); // cannot fail for a clock that exists
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

namespace {

void recordWait(const char* site, int siteLine, int timeoutMs, std::chrono::steady_clock::duration took, bool held)
{
    const char* path = std::getenv("TEAPOT_WAIT_LOG");
    if (path == nullptr || *path == '\0' || site == nullptr) {
        return;
    }
    const char* file = std::strrchr(site, '/') != nullptr ? std::strrchr(site, '/') + 1 : site;
    char line[256];
    const int length = std::snprintf(
        line, sizeof line, "%s:%d %d %lld %d\n", file, siteLine, timeoutMs,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), held ? 1 : 0);
    // One write with O_APPEND: the suite's processes share the file, and their lines stay whole.
    const int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0 && length > 0) {
        const ssize_t ignored = write(log, line, static_cast<std::size_t>(length));
        (void)ignored;
    }
    if (log >= 0) {
        close(log);
    }
}

} // namespace

#ifndef TEAPOT_TIME_SCALE
#define TEAPOT_TIME_SCALE 1
#endif

int timeScale() { return TEAPOT_TIME_SCALE; }
int scaledDeadlineMs(int timeoutMs) { return timeoutMs * timeScale(); }

bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs, const char* file, int line)
{
    // A deadline stretches on a slower machine; a pause (no file) is the pause it says.
    if (file != nullptr) {
        timeoutMs = scaledDeadlineMs(timeoutMs);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        held = done();
    }
    recordWait(file, line, timeoutMs, std::chrono::steady_clock::now() - start, held);
    return held;
}
