// SPDX-License-Identifier: MIT
// The real binary, measured from outside: started on the bench's X server with the preloaded
// trace library, which timestamps every swap and every frame's clear.
#include "real_binary.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "clock.h"
#include "png_file.h"
#include "process.h"
#include "trace_file.h"

namespace {

// The trace of the run being measured, in the bench's output folder.
std::string tracePath() { return artifactPath("bench-trace.txt"); }

// Gaps between consecutive events inside [from, to), in milliseconds.
std::vector<double> gapsBetween(std::vector<long long> times, long long from, long long to)
{
    times.erase(std::remove_if(times.begin(), times.end(), [&](long long t) { return t < from || t >= to; }),
                times.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
    }
    return gaps;
}

Gaps summary(std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    return gaps.empty() ? Gaps{} : Gaps{gaps.front(), gaps[gaps.size() / 2], gaps.back()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// CPU time of every thread of a process so far, in nanoseconds, from the scheduler's own count.
long long processCpuNs(pid_t pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) {
            total += onCpu;
        }
    }
    closedir(folder);
    return total;
}

ProgramRun runOf(const std::string& executable, const std::string& display,
                 const std::vector<std::string>& options = {})
{
    ProgramRun run;
    run.executable = executable;
    run.arguments = {executable};
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.environment = preloading(TEAPOT_TRACE_SHIM);
    run.environment.insert(run.environment.end(),
                           {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "TEAPOT_TRACE=" + tracePath()});
    return run;
}

// Adds to *times the milliseconds from exec to the end of the first swap of one start, unless
// the program showed no frame within 10 s.
void timeOneStart(const std::string& executable, const std::vector<std::string>& options, const std::string& display,
                  std::vector<double>* times)
{
    removeFile(tracePath());
    const long long began = monotonicNs();
    const pid_t pid = startProgram(runOf(executable, display, options));
    std::vector<long long> swaps;
    waitUntil([&] { return !(swaps = traceTimes(tracePath(), "swap")).empty(); }, 10000, 0);
    killProgram(pid);
    if (!swaps.empty()) {
        times->push_back(static_cast<double>(swaps.front() - began) / 1e6);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

Pacing idlePacing(const std::string& display, double seconds)
{
    Pacing pacing;
    removeFile(tracePath());
    const pid_t pid = startProgram(runOf(TEAPOT_BINARY, display));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past start-up
    const long long from = monotonicNs();
    const long long cpuFrom = processCpuNs(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long cpuTo = processCpuNs(pid);
    const long long to = monotonicNs();
    killProgram(pid);

    pacing.gapsMs = gapsBetween(traceTimes(tracePath(), "swap"), from, to);
    pacing.frames = static_cast<int>(pacing.gapsMs.size()) + 1;
    // Frames per second from the first swap to the last in the window: the count of gaps over
    // their sum, free of where the window's edges fall between two frames.
    double gapsMs = 0;
    for (double gap : pacing.gapsMs) {
        gapsMs += gap;
    }
    pacing.framesPerSecond = gapsMs > 0 ? static_cast<double>(pacing.gapsMs.size()) / (gapsMs / 1e3) : 0;
    const double cpuMs = static_cast<double>(cpuTo - cpuFrom) / 1e6;
    pacing.cpuPerFrameMs = cpuMs / pacing.frames;
    pacing.cpuPerSecondMs = cpuMs / (static_cast<double>(to - from) / 1e9);
    pacing.swaps = summary(pacing.gapsMs);
    pacing.starts = summary(gapsBetween(traceTimes(tracePath(), "clear"), from, to));
    removeFile(tracePath());
    return pacing;
}

StartUps startUps(const std::string& display, int runs)
{
    // Interleaved, so that a change in the machine's load falls on all three alike.
    std::vector<double> program, floor, drawingFloor;
    for (int i = 0; i < runs; ++i) {
        timeOneStart(TEAPOT_BINARY, {}, display, &program);
        timeOneStart(TEAPOT_FLOOR_PROGRAM, {}, display, &floor);
        timeOneStart(TEAPOT_FLOOR_PROGRAM, {"--draw"}, display, &drawingFloor);
    }
    removeFile(tracePath());
    return {median(program), median(floor), median(drawingFloor), runs};
}
