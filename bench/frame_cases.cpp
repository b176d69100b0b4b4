// SPDX-License-Identifier: MIT
// The in-process benchmarks: what a frame and the overlay cost in the program's own window,
// each beside a floor that does only the GL work the design asks for. The clock stops after
// glFinish, so the driver's work is inside every figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <GL/freeglut.h>

#include "app/keyboard.h"
#include "app/state.h"
#include "gl_includes.h"
#include "program_window.h"
#include "render/frame.h"
#include "render/overlay.h"
#include "settings.h"

namespace {

const char* const topLine = "Stencil Buffer Bits: 8";
const char* const bottomLine = "Press SPACE key to toggle stencil fill.";

void setDrawMode(int mode)
{
    while (drawMode != mode) {
        keyboardCB('d', 0, 0);
    }
}

// The least a lit frame can do: a clear of the three buffers, one teapot and a swap.
void drawFloorFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glutSolidTeapot(1.0);
    glutSwapBuffers();
    glFinish();
}

void frameFloor(benchmark::State& state)
{
    setDrawMode(0);
    for (auto _ : state) {
        drawFloorFrame();
    }
}

void frame(benchmark::State& state, bool stencilFill)
{
    setDrawMode(static_cast<int>(state.range(0)));
    stencilFlag = stencilFill;
    for (auto _ : state) {
        displayCB();
        glFinish();
    }
    stencilFlag = false;
    setDrawMode(0);
}

void litFrame(benchmark::State& state) { frame(state, false); }
void stencilFillFrame(benchmark::State& state) { frame(state, true); }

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

// CPU time so far on a clock: every thread of the process, or only the calling thread.
double cpuUs(clockid_t clock)
{
    timespec now{};
    (void)clock_gettime(clock, &now); // cannot fail for a clock that exists
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// How the cost grows with the window: at one window size (ranges 0 and 1), the floor, the lit
// and the stencil-fill frame, filled, timed in turns within one loop so that the software
// renderer's drift falls on all three alike. The iteration time is the lit frame's; each
// frame's median real time and mean process CPU are counters.
void framesInTurnsAtSize(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    if (!resizeWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("the window was not reshaped to the size asked for");
        return;
    }
    setDrawMode(0);
    const char* const kinds[] = {"floor", "lit", "fill"};
    std::vector<double> realUs[3];
    double cpuTotalUs[3] = {0, 0, 0};
    for (auto _ : state) {
        for (int kind = 0; kind < 3; ++kind) {
            const auto start = Clock::now();
            const double startCpu = cpuUs(CLOCK_PROCESS_CPUTIME_ID);
            if (kind == 0) {
                drawFloorFrame();
            } else {
                stencilFlag = kind == 2;
                displayCB();
                glFinish();
                stencilFlag = false;
            }
            realUs[kind].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            cpuTotalUs[kind] += cpuUs(CLOCK_PROCESS_CPUTIME_ID) - startCpu;
        }
        state.SetIterationTime(realUs[1].back() / 1e6);
    }
    for (int kind = 0; kind < 3; ++kind) {
        std::sort(realUs[kind].begin(), realUs[kind].end());
        state.counters[std::string(kinds[kind]) + "_median_us"] = realUs[kind][realUs[kind].size() / 2];
        state.counters[std::string(kinds[kind]) + "_cpu_us"] =
            cpuTotalUs[kind] / static_cast<double>(realUs[kind].size());
    }
    if (!resizeWindow(400, 300)) {
        state.SkipWithError("the window did not go back to 400 x 300");
    }
}

void drawBare(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*c));
    }
}

// The overlay's projection, colour and lighting, set once outside the clock, for the bare text.
void enterTextState()
{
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

void leaveTextState()
{
    glEnable(GL_LIGHTING);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawTextBare()
{
    glRasterPos2i(1, 286);
    drawBare(topLine);
    glRasterPos2i(1, 2);
    drawBare(bottomLine);
    glFinish();
}

void textFloor(benchmark::State& state)
{
    enterTextState();
    for (auto _ : state) {
        drawTextBare();
    }
    leaveTextState();
}

void overlay(benchmark::State& state)
{
    for (auto _ : state) {
        showInfo();
        glFinish();
    }
}

// The overlay and its floor timed in turns within one loop, so that the machine's drift (a few
// hundred microseconds each, dominated by waking the renderer's threads at glFinish) falls on
// both alike; the iteration time is the overlay's, the floor's median is a counter.
void overlayAgainstTextFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> overlayUs, floorUs;
    double overlayThreadUs = 0, floorThreadUs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double startCpu = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        enterTextState();
        drawTextBare();
        leaveTextState();
        const auto between = Clock::now();
        const double betweenCpu = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        showInfo();
        glFinish();
        const auto end = Clock::now();
        const double endCpu = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        floorUs.push_back(std::chrono::duration<double, std::micro>(between - start).count());
        overlayUs.push_back(std::chrono::duration<double, std::micro>(end - between).count());
        floorThreadUs += betweenCpu - startCpu;
        overlayThreadUs += endCpu - betweenCpu;
        state.SetIterationTime(std::chrono::duration<double>(end - between).count());
    }
    std::sort(overlayUs.begin(), overlayUs.end());
    std::sort(floorUs.begin(), floorUs.end());
    state.counters["overlay_median_us"] = overlayUs[overlayUs.size() / 2];
    state.counters["floor_median_us"] = floorUs[floorUs.size() / 2];
    // The calling thread's own CPU time: the program's part and the driver's work on that thread,
    // without the wait for the renderer's threads.
    state.counters["overlay_thread_cpu_us"] = overlayThreadUs / static_cast<double>(overlayUs.size());
    state.counters["floor_thread_cpu_us"] = floorThreadUs / static_cast<double>(floorUs.size());
}

void configure(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(0.3)
        ->Repetitions(benchRepetitions)
        ->ReportAggregatesOnly(true);
}

void windowSizes(benchmark::internal::Benchmark* bench)
{
    for (const auto& [width, height] : benchWindowSizes) {
        bench->Args({width, height});
    }
    bench->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Repetitions(benchRepetitions)
        ->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(frameFloor)->Apply(configure);
BENCHMARK(litFrame)->Arg(0)->Arg(1)->Arg(2)->Apply(configure);
BENCHMARK(litFrameAfterSleep)->Apply(configure);
BENCHMARK(stencilFillFrame)->Arg(0)->Arg(1)->Arg(2)->Apply(configure);
BENCHMARK(framesInTurnsAtSize)->Apply(windowSizes);
BENCHMARK(textFloor)->Apply(configure);
BENCHMARK(overlay)->Apply(configure);
BENCHMARK(overlayAgainstTextFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(benchRepetitions)
    ->ReportAggregatesOnly(true);
