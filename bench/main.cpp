// SPDX-License-Identifier: MIT
// make bench: the program's window on a private Xvfb large enough for a 4K window, the in-process
// benchmarks, the real binary from outside, and the report. Writes into --output (its own
// folder by default): table.txt, summary.md and frame-gaps.txt. Google Benchmark's options pass
// through; --benchmark_filter also picks the real binary's figures, named binary/idle and
// binary/startup.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include <GL/freeglut.h>

#include "gl_includes.h"
#include "program_window.h"
#include "real_binary.h"
#include "report.h"
#include "settings.h"

namespace {

std::string cpuName()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

// Whether a Google Benchmark filter picks a name: a regular expression searched for, or with a
// leading '-' its negation.
bool picks(const std::string& filter, const std::string& name)
{
    if (filter.empty() || filter == "all") {
        return true;
    }
    if (filter[0] == '-') {
        return !std::regex_search(name, std::regex(filter.substr(1)));
    }
    return std::regex_search(name, std::regex(filter));
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path output = std::filesystem::canonical("/proc/self/exe").parent_path();
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--output=", 0) == 0) {
            output = argument.substr(9);
        } else if (argument.rfind("--benchmark_filter=", 0) == 0) {
            filter = argument.substr(19);
        }
    }
    benchmark::Initialize(&argc, argv);
    std::filesystem::create_directories(output);
    // What the measuring writes on the side (the real binary's trace) goes there too.
    setenv("TEAPOT_TEST_ARTIFACTS", output.c_str(), 1);

    // A screen large enough for the largest window size measured.
    std::string display, error;
    if (openProgramWindow("teapot-stencil-bench", {"-screen", "0", "4000x2400x24"}, &display, &error) == 0) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    pumpEvents(500); // map the window and draw it once, as the event loop would

    Measured measured;
    measured.machine = cpuName() + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
    measured.renderer = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", OpenGL " +
                        reinterpret_cast<const char*>(glGetString(GL_VERSION));
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    measured.medians = reporter.medians;
    std::filesystem::remove(output / "frame-gaps.txt"); // a filtered run leaves no older plot data behind
    if (picks(filter, "binary/idle")) {
        measured.idle = idlePacing(display, idleSeconds);
        std::ofstream gaps(output / "frame-gaps.txt");
        for (double gap : measured.idle->gapsMs) {
            gaps << gap << "\n";
        }
    }
    if (picks(filter, "binary/startup")) {
        measured.startUps = startUps(display, startUpRuns);
    }

    const std::string table = reportTable(measured), summary = reportSummary(measured);
    std::cout << "\n" << table;
    std::ofstream(output / "table.txt") << table;
    std::ofstream(output / "summary.md") << summary;
    std::cout << "\nwritten into " << output.string() << ": table.txt, summary.md"
              << (measured.idle ? ", frame-gaps.txt" : "") << "\n";
    // The private server ends with this process; stopping it first would pull the display
    // from under the toolkit, which still holds the window.
    return 0;
}
