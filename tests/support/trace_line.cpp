// SPDX-License-Identifier: MIT
// The writing side of the trace that the preloaded libraries keep of a program's frames.
#include "trace_line.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "clock.h"

// Each line is written whole with O_APPEND, so a process that ends with exit() or a signal
// leaves every line it wrote.
void traceEvent(const char* what, long long value)
{
    static int file = -2;
    if (file == -2) {
        const char* path = std::getenv("TEAPOT_TRACE");
        file = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (file < 0) {
        return;
    }
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %lld %lld\n", what, value, monotonicNs());
    if (length > 0) {
        const ssize_t ignored = write(file, line, static_cast<size_t>(length));
        (void)ignored;
    }
}
