// SPDX-License-Identifier: MIT
// make bench: what a frame costs beside the GL driver's own work, and the real binary's rhythm
// and start-up, on a private Xvfb with Mesa's software renderer. Prints one table.
//
// Every frame figure includes the driver's work: the clock stops after glFinish. Each is set
// against a floor that does only what the design asks of the GL: a clear, one teapot and a swap
// for the frames, the two lines of glyphs drawn bare for the overlay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <GL/freeglut.h>
#include <unistd.h>

#include "app/keyboard.h"
#include "app/state.h"
#include "app/toolkit.h"
#include "gl_includes.h"
#include "process.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/overlay.h"
#include "trace_file.h"
#include "xvfb.h"

namespace {

// Runs registered benchmarks in the process's own GLUT window, then starts separate programs on
// the same display and times them from their trace files, and joins both sets of figures in one
// table. In-process medians travel from the benchmark loops through the reporter into a map, where
// the printing code finds them by benchmark name. The cases share one GL context and the globals
// drawMode and stencilFlag, so a case that changes matrices, lighting or flags has to put them
// back. Display, window and GL set-up must come before the benchmarks, and the table is printed
// last because its ratios need every measurement.
const char* const topLine = "Stencil Buffer Bits: 8";
const char* const bottomLine = "Press SPACE key to toggle stencil fill.";

// Reaches the mode by sending the 'd' key until drawMode matches, so the program's own handler
// makes the change. The loop has no other exit: mode must be a value that key leads to, and the
// callers here pass 0, 1 or 2.
void setDrawMode(int mode)
{
    while (drawMode != mode) {
        keyboardCB('d', 0, 0);
    }
}

// The divisor for every lit and stencil-fill ratio in the table. The mode is set before the loop,
// so the key handling is not timed.
void frameFloor(benchmark::State& state)
{
    setDrawMode(0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glutSolidTeapot(1.0);
        glutSwapBuffers();
        glFinish();
    }
}

// Shared body of the lit and stencil-fill cases; range(0) is the draw mode given by Arg. The flag
// and mode are set outside the timed loop.
void frame(benchmark::State& state, bool stencilFill)
{
    setDrawMode(static_cast<int>(state.range(0)));
    stencilFlag = stencilFill;
    for (auto _ : state) {
        displayCB();
        glFinish();
    }
    // Later cases draw in the same context, so the flag and the mode go back to the state they
    // expect.
    stencilFlag = false;
    setDrawMode(0);
}

void litFrame(benchmark::State& state) { frame(state, false); }

// The lit frame as the idle program draws it: after 33 ms of sleep, with caches and the
// renderer's threads gone cold. The sleep is outside the clock.
void litFrameAfterSleep(benchmark::State& state)
{
    setDrawMode(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        state.ResumeTiming();
        displayCB();
        glFinish();
    }
}
void stencilFillFrame(benchmark::State& state) { frame(state, true); }

// The cast keeps a char above 127 from becoming a negative glyph index where char is signed.
void drawBare(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*c));
    }
}

// The overlay's projection, colour and lighting, set once outside the clock, for the bare text.
void enterTextState()
{
    // Both matrices are pushed before being replaced, so leaveTextState can give the 3D view back.
    // The orthographic range makes one unit one pixel in a 400 x 300 window.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, 400, 0, 300);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor4f(0, 0, 1, 1);
}

// Must follow enterTextState, which leaves the modelview matrix current: that stack is popped
// first, then the projection. It ends with modelview current again.
void leaveTextState()
{
    glEnable(GL_LIGHTING);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The raster position takes on the current colour when it is set, so the blue and the disabled
// lighting must already be in force. With the origin at the bottom, y = 286 lies 14 pixels below
// the top of a 300-pixel window, room for a 13-pixel glyph.
void drawTextBare()
{
    glRasterPos2i(1, 286);
    drawBare(topLine);
    glRasterPos2i(1, 2);
    drawBare(bottomLine);
    glFinish();
}

// State changes stay outside the loop here, unlike in overlayAgainstTextFloor, where the floor
// pays for them on every turn.
void textFloor(benchmark::State& state)
{
    enterTextState();
    for (auto _ : state) {
        drawTextBare();
    }
    leaveTextState();
}

// Each iteration waits for glFinish just as drawTextBare does, so the two figures can be divided.
void overlay(benchmark::State& state)
{
    for (auto _ : state) {
        showInfo();
        glFinish();
    }
}

// Counts only the time this thread spends running, so waiting in glFinish adds nothing unless the
// thread spins. For example 2 s and 500 ns gives 2000000500.
double threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The overlay and its floor timed in turns within one loop, so that the machine's drift (a few
// hundred microseconds each, dominated by waking the renderer's threads at glFinish) falls on
// both alike; the iteration time is the overlay's, the floor's median is a counter.
void overlayAgainstTextFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> overlayUs, floorUs;
    double overlayThreadNs = 0, floorThreadNs = 0;
    for (auto _ : state) {
        // One reading closes the floor's span and opens the overlay's, so no time falls between
        // them. The glFinish inside drawTextBare completes the floor's drawing before the
        // overlay's clock starts.
        const auto start = Clock::now();
        const double startCpu = threadCpuNs();
        enterTextState();
        drawTextBare();
        leaveTextState();
        const auto between = Clock::now();
        const double betweenCpu = threadCpuNs();
        showInfo();
        glFinish();
        const auto end = Clock::now();
        const double endCpu = threadCpuNs();
        floorUs.push_back(std::chrono::duration<double, std::micro>(between - start).count());
        overlayUs.push_back(std::chrono::duration<double, std::micro>(end - between).count());
        floorThreadNs += betweenCpu - startCpu;
        overlayThreadNs += endCpu - betweenCpu;
        // Manual timing takes seconds, while the vectors hold microseconds.
        state.SetIterationTime(std::chrono::duration<double>(end - between).count());
    }
    std::sort(overlayUs.begin(), overlayUs.end());
    std::sort(floorUs.begin(), floorUs.end());
    // The upper middle of the sorted samples: index 2 of 5, and also index 2 of 4. These counters
    // are per repetition; the table shows the median of them over the repetitions.
    state.counters["overlay_median_us"] = overlayUs[overlayUs.size() / 2];
    state.counters["floor_median_us"] = floorUs[floorUs.size() / 2];
    // The calling thread's own CPU time: the program's part and the driver's work on that thread,
    // without the wait for the renderer's threads.
    state.counters["overlay_thread_cpu_us"] = overlayThreadNs / 1e3 / static_cast<double>(overlayUs.size());
    state.counters["floor_thread_cpu_us"] = floorThreadNs / 1e3 / static_cast<double>(floorUs.size());
}

// Common settings of the cases timed by wall clock. CPU time is taken for the whole process, so
// the software renderer's threads count too. Only aggregates are reported, which is enough for
// MedianReporter, as it keeps nothing but medians.
void configure(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(0.3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// The function names and Arg values form the keys main looks up, such as "litFrame/0", so renaming
// a case means changing the lookup as well.
BENCHMARK(frameFloor)->Apply(configure);
BENCHMARK(litFrame)->Arg(0)->Arg(1)->Arg(2)->Apply(configure);
BENCHMARK(litFrameAfterSleep)->Apply(configure);
BENCHMARK(stencilFillFrame)->Arg(0)->Arg(1)->Arg(2)->Apply(configure);
BENCHMARK(textFloor)->Apply(configure);
BENCHMARK(overlay)->Apply(configure);
// Does not use configure because it reports its own time for each iteration.
BENCHMARK(overlayAgainstTextFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One benchmark's medians in microseconds, the unit every case is registered with. The zeros stand
// for a benchmark that did not run.
struct Figure {
    double realUs = 0, cpuUs = 0;
    std::map<std::string, double> counters;
};

// Keeps the medians for the table, and prints Google Benchmark's usual lines as it goes.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, Figure> medians;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                std::string name = run.benchmark_name();
                // Cuts the settings off the name: "litFrame/0/min_time:0.300/repeats:5..." becomes
                // "litFrame/0". A name without that part is kept whole, since substr then runs to
                // the end.
                name = name.substr(0, name.find("/min_time"));
                Figure figure{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), {}};
                for (const auto& [counter, value] : run.counters) {
                    figure.counters[counter] = value.value;
                }
                medians[name] = figure;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---- the real binary, from outside ----

long long nowNs()
{
    // Times read from the trace are compared with and subtracted from this value, so both must use
    // the same clock. On Linux the steady clock is shared by all processes.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Gaps {
    double shortestMs = 0, medianMs = 0, longestMs = 0;
};

// Gaps between consecutive events inside [from, to), in milliseconds.
std::vector<double> gapsBetween(std::vector<long long> times, long long from, long long to)
{
    // Events outside the window go first, so no gap reaches across its edge. With events at 10, 43
    // and 76 ms and a window from 20 ms, only the 33 ms gap remains. The times must be in
    // ascending order.
    times.erase(std::remove_if(times.begin(), times.end(), [&](long long t) { return t < from || t >= to; }),
                times.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
    }
    return gaps;
}

// Takes a copy because it sorts, leaving the caller's gaps in order of time. No gaps gives three
// zeros.
Gaps summary(std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    return gaps.empty() ? Gaps{} : Gaps{gaps.front(), gaps[gaps.size() / 2], gaps.back()};
}

// CPU time of every thread of a process so far, in nanoseconds, from the scheduler's own count.
long long processCpuNs(pid_t pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) {
        // A negative total marks a process whose task folder could not be opened.
        return -1;
    }
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        // The first number in schedstat is the time spent on a CPU, in nanoseconds. A thread that
        // ends between the listing and this read fails the extraction and adds nothing.
        if (stat >> onCpu) {
            total += onCpu;
        }
    }
    closedir(folder);
    return total;
}

ProgramRun runOf(const std::string& executable, const std::string& display, const std::string& trace,
                 const std::vector<std::string>& options = {})
{
    ProgramRun run;
    run.executable = executable;
    // The executable fills argv[0], so the first option arrives as argv[1], where the floor
    // program looks for --draw.
    run.arguments = {executable};
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.environment = {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "LD_PRELOAD=" TEAPOT_TRACE_SHIM,
                       "TEAPOT_TRACE=" + trace};
    return run;
}

// Adds to *times the milliseconds from exec to the end of the first swap of one start, unless
// the program showed no frame within 10 s.
void timeOneStart(const std::string& executable, const std::vector<std::string>& options, const std::string& display,
                  const std::string& trace, std::vector<double>* times)
{
    // A trace left by the previous start would otherwise be taken for this one's first swap.
    removeFile(trace);
    const long long began = nowNs();
    const pid_t pid = startProgram(runOf(executable, display, trace, options));
    const long long deadline = began + 10000000000LL;
    std::vector<long long> swaps;
    // Reads the trace before looking at the deadline. The 200 us poll does not blur the result,
    // because the end time comes from the trace and not from the moment the loop notices it.
    while ((swaps = traceTimes(trace, "swap")).empty() && nowNs() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    killProgram(pid);
    if (!swaps.empty()) {
        times->push_back(static_cast<double>(swaps.front() - began) / 1e6);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Measurements of one idle run. The gaps between swaps and between clears are kept apart, since
// drawing time that varies can shift one without the other.
struct Pacing {
    double framesPerSecond = 0, cpuPerFrameMs = 0, cpuPerSecondMs = 0;
    Gaps swaps, starts;
    int frames = 0;
};

Pacing idlePacing(const std::string& display, const std::string& trace, double seconds, const std::string& gapsFile)
{
    Pacing pacing;
    removeFile(trace);
    const pid_t pid = startProgram(runOf(TEAPOT_BINARY, display, trace));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past start-up
    const long long from = nowNs();
    // The CPU readings sit inside the two wall-clock readings, and both are taken while the
    // process lives, because its /proc folder goes away with it.
    const long long cpuFrom = processCpuNs(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long cpuTo = processCpuNs(pid);
    const long long to = nowNs();
    killProgram(pid);

    const std::vector<double> swapGaps = gapsBetween(traceTimes(trace, "swap"), from, to);
    std::ofstream gapsOut(gapsFile);
    for (double gap : swapGaps) {
        gapsOut << gap << "\n";
    }
    // n swaps have n - 1 gaps, hence the one added: 179 gaps are 180 frames. It also keeps the
    // divisor of the CPU per frame above zero.
    pacing.frames = static_cast<int>(swapGaps.size()) + 1;
    const double window = static_cast<double>(to - from) / 1e9;
    // Frames per second from the first swap to the last in the window: the count of gaps over
    // their sum, free of where the window's edges fall between two frames.
    double gapsMs = 0;
    for (double gap : swapGaps) {
        gapsMs += gap;
    }
    pacing.framesPerSecond = gapsMs > 0 ? static_cast<double>(swapGaps.size()) / (gapsMs / 1e3) : 0;
    const double cpuMs = static_cast<double>(cpuTo - cpuFrom) / 1e6;
    pacing.cpuPerFrameMs = cpuMs / pacing.frames;
    pacing.cpuPerSecondMs = cpuMs / window;
    pacing.swaps = summary(swapGaps);
    pacing.starts = summary(gapsBetween(traceTimes(trace, "clear"), from, to));
    return pacing;
}

std::string cpuName()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. The first processor's entry is enough, and a
            // system without such a line gets the fallback name.
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

// setw holds for one item only, so each column sets its own. A text wider than its column is not
// cut but pushes the rest of the row along.
void printRow(const std::string& what, const std::string& value, const std::string& target = "",
              const std::string& result = "")
{
    std::cout << "  " << std::left << std::setw(54) << what << std::setw(26) << value << std::setw(30) << target
              << result << "\n";
}

// Formats in a stream of its own, so the precision never sticks to std::cout. For example
// fixed(1.234, 2, " x") gives "1.23 x".
std::string fixed(double value, int decimals, const std::string& unit = "")
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value << unit;
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    std::string gapsFile = "frame-gaps.txt";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--gaps=", 0) == 0) {
            gapsFile = argument.substr(7);
        }
    }
    // Takes out the options Google Benchmark knows; --gaps has already been read by the loop
    // above.
    benchmark::Initialize(&argc, argv);

    std::string error;
    const std::string display = startPrivateXvfb(&error);
    if (display.empty()) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    // Both variables must be set before initGLUT, which opens the display and creates the GL
    // context.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    static char title[] = "teapot-stencil-bench";
    static char* glutArgv[] = {title, nullptr};
    initSharedMem();
    initGLUT(1, glutArgv);
    initGL();
    // Needs the current context the window brings, so it cannot move above initGLUT.
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < shown) {
        glutMainLoopEvent(); // map the window and draw it once, as the event loop would
    }
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The process id keeps two benches running at once from sharing a trace file.
    const std::string trace = "/tmp/teapot-bench-trace-" + std::to_string(getpid());
    // The 6 seconds are repeated in the table's heading, as the 9 rounds below are in the start-up
    // row, so they change together.
    const Pacing pacing = idlePacing(display, trace, 6.0, gapsFile);
    // Interleaved, so that a change in the machine's load falls on all three alike.
    double programStart = 0, floorStart = 0, drawingFloorStart = 0;
    std::vector<double> programStarts, floorStarts, drawingFloorStarts;
    for (int i = 0; i < 9; ++i) {
        timeOneStart(TEAPOT_BINARY, {}, display, trace, &programStarts);
        timeOneStart(TEAPOT_FLOOR_PROGRAM, {}, display, trace, &floorStarts);
        timeOneStart(TEAPOT_FLOOR_PROGRAM, {"--draw"}, display, trace, &drawingFloorStarts);
    }
    for (auto [starts, median] : {std::pair{&programStarts, &programStart},
                                  {&floorStarts, &floorStart},
                                  {&drawingFloorStarts, &drawingFloorStart}}) {
        // Each pair points at a list and at its result. Of nine sorted starts the fifth is taken,
        // and -1 marks a program that never showed a frame.
        std::sort(starts->begin(), starts->end());
        *median = starts->empty() ? -1 : (*starts)[starts->size() / 2];
    }
    removeFile(trace);

    const auto& m = reporter.medians;
    // Looks up with find, so a benchmark left out by a filter gives zeros and adds no entry to the
    // medians.
    auto figure = [&](const std::string& name) {
        const auto found = m.find(name);
        return found != m.end() ? found->second : Figure{};
    };
    const Figure floor = figure("frameFloor"), textBare = figure("textFloor");
    std::cout << "\nteapot-stencil performance\n";
    std::cout << "machine: " << cpuName() << ", " << std::thread::hardware_concurrency()
              << " cores; renderer: " << renderer << ", OpenGL " << version << "\n\n";
    std::cout << "Per frame, driver work included (median of 5 runs; process CPU counts every thread):\n";
    printRow("figure", "real / process CPU", "ratio to its floor", "target");
    printRow("frame floor: clear, one teapot, swap", fixed(floor.realUs, 0, " us / ") + fixed(floor.cpuUs, 0, " us"));
    const char* modes[] = {"filled", "wireframe", "points"};
    for (int mode = 0; mode < 3; ++mode) {
        for (bool fill : {false, true}) {
            const Figure f = figure(std::string(fill ? "stencilFillFrame/" : "litFrame/") + std::to_string(mode));
            // With a floor of 400 us, a lit frame of 480 us gives 1.20 and meets 1.25. Only the
            // filled mode is held to a limit; wireframe and points show their ratio alone.
            const double ratio = f.realUs / floor.realUs;
            const double limit = fill ? 1.9 : 1.25;
            printRow(std::string(fill ? "stencil-fill frame, " : "lit frame, ") + modes[mode],
                     fixed(f.realUs, 0, " us / ") + fixed(f.cpuUs, 0, " us"), fixed(ratio, 2, " x"),
                     mode == 0 ? "<= " + fixed(limit, 2, " x  ") + verdict(ratio <= limit) : "");
        }
    }
    printRow("text floor: the two lines of glyphs, bare",
             fixed(textBare.realUs, 0, " us / ") + fixed(textBare.cpuUs, 0, " us"));
    const Figure text = figure("overlay");
    printRow("overlay alone", fixed(text.realUs, 0, " us / ") + fixed(text.cpuUs, 0, " us"),
             fixed(text.realUs / textBare.realUs, 3, " x"));
    // Not const, because reading counters with [] may insert a zero for a missing name.
    Figure turns = figure("overlayAgainstTextFloor");
    const double turnsRatio = turns.counters["overlay_median_us"] / turns.counters["floor_median_us"];
    printRow("  timed in turns: overlay / text floor",
             fixed(turns.counters["overlay_median_us"], 0, " us / ") +
                 fixed(turns.counters["floor_median_us"], 0, " us"),
             fixed(turnsRatio, 3, " x"), "<= 1.05 x  " + verdict(turnsRatio <= 1.05));
    printRow("  calling thread CPU: overlay / text floor",
             fixed(turns.counters["overlay_thread_cpu_us"], 1, " us / ") +
                 fixed(turns.counters["floor_thread_cpu_us"], 1, " us"),
             fixed(turns.counters["overlay_thread_cpu_us"] / turns.counters["floor_thread_cpu_us"], 3, " x"));

    const Figure lit = figure("litFrame/0");
    std::cout << "\nThe real binary, idle for 6 s (" << pacing.frames << " frames):\n";
    printRow("figure", "value", "target");
    printRow("frames per second", fixed(pacing.framesPerSecond, 2),
             "29.5 to 30.3  " + verdict(pacing.framesPerSecond >= 29.5 && pacing.framesPerSecond <= 30.3));
    // Judges only the shortest gap; the median and the longest are shown for information.
    const auto gapRow = [](const std::string& what, const Gaps& gaps) {
        printRow(what,
                 fixed(gaps.shortestMs, 1, " / ") + fixed(gaps.medianMs, 1, " / ") + fixed(gaps.longestMs, 1, " ms"),
                 "shortest >= 30 ms  " + verdict(gaps.shortestMs >= 30));
    };
    gapRow("gap between swaps: shortest / median / longest", pacing.swaps);
    gapRow("gap between frame starts (clears), the same", pacing.starts);
    // Milliseconds become microseconds to match the benchmark's unit, and both sides count CPU
    // time over all threads. At 520 us for the lit frame the limit is 572 us, so 0.55 ms per frame
    // meets it.
    printRow("process CPU per frame", fixed(pacing.cpuPerFrameMs * 1000, 0, " us"),
             "<= 1.10 x lit frame (" + fixed(lit.cpuUs, 0, " us)  ") +
                 verdict(pacing.cpuPerFrameMs * 1000 <= 1.10 * lit.cpuUs));
    // An idle program wakes with cold caches, so this row shows how much of its CPU per frame the
    // sleep alone explains.
    const Figure coldLit = figure("litFrameAfterSleep");
    printRow("  lit frame drawn after 33 ms asleep, benchmarked", fixed(coldLit.cpuUs, 0, " us"),
             fixed(pacing.cpuPerFrameMs * 1000 / coldLit.cpuUs, 2, " x"));
    printRow("process CPU per second", fixed(pacing.cpuPerSecondMs, 1, " ms"));
    // The limit is set against the plain floor, which only clears; the next row compares with the
    // floor that also draws, and has no limit.
    printRow("exec to first finished frame (median of 9)", fixed(programStart, 1, " ms"),
             "<= 1.10 x floor (" + fixed(floorStart, 1, " ms)  ") + verdict(programStart <= 1.10 * floorStart));
    printRow("  floor that draws a first frame like the program's", fixed(drawingFloorStart, 1, " ms"),
             fixed(programStart / drawingFloorStart, 2, " x"));
    std::cout << "\nframe gaps written to " << gapsFile << "\n";
    // The private server ends with this process; stopping it first would pull the display
    // from under the toolkit, which still holds the window.
    return 0;
}
