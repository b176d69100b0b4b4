// SPDX-License-Identifier: MIT
// Reading the trace that the preloaded trace library writes: one "kind value time" line per
// event (swap, clear, polygon, glerror, stacks), times in CLOCK_MONOTONIC nanoseconds.
#pragma once

#include <string>
#include <vector>

std::vector<long long> traceTimes(const std::string& path, const std::string& kind);
std::vector<long long> traceValues(const std::string& path, const std::string& kind);
