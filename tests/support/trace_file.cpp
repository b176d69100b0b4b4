// SPDX-License-Identifier: MIT
// Reading the trace that the preloaded trace library writes: one "kind value time" line per
// event (swap, clear, polygon, glerror, stacks), times in CLOCK_MONOTONIC nanoseconds.
#include "trace_file.h"

#include <sstream>

#include "process.h"

namespace {

std::vector<long long> traceColumn(const std::string& path, const std::string& wanted, bool wantTime)
{
    std::vector<long long> column;
    // The library may be writing a line as it is read: a last line without its line end is
    // unfinished, and left for the next read.
    std::string text = readFile(path);
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream lines(text);
    std::string kind;
    long long value = 0, time = 0;
    while (lines >> kind >> value >> time) {
        if (kind == wanted) {
            column.push_back(wantTime ? time : value);
        }
    }
    return column;
}

} // namespace

std::vector<long long> traceTimes(const std::string& path, const std::string& kind)
{
    return traceColumn(path, kind, true);
}

std::vector<long long> traceValues(const std::string& path, const std::string& kind)
{
    return traceColumn(path, kind, false);
}
