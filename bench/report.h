// SPDX-License-Identifier: MIT
// The bench's report: the medians Google Benchmark measured and the real binary's figures, as
// one table for the terminal and a short summary for people, with a row, a ratio or a verdict
// only for what this run measured.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "real_binary.h"

struct Figure {
    double realUs = 0, cpuUs = 0;
    std::map<std::string, double> counters;
};

// Keeps the median of every benchmark's repetitions, and prints Google Benchmark's usual lines
// as it goes, in colour only on a terminal.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    std::map<std::string, Figure> medians; // by benchmark name, "litFrame/0"
};

struct Measured {
    std::string machine, renderer;
    std::map<std::string, Figure> medians;
    std::optional<Pacing> idle;
    std::optional<StartUps> startUps;
};

// The table, as printed.
std::string reportTable(const Measured& measured);
// A few plain lines for people, in Markdown; empty unless the run measured every figure they name.
std::string reportSummary(const Measured& measured);
