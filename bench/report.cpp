// SPDX-License-Identifier: MIT
// The bench's report: one table of what this run measured, each figure beside its floor and
// target, and the plain summary at the head of docs/performance.md.
#include "report.h"

#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

#include <unistd.h>

#include "settings.h"

namespace {

// The pointer leads into measured.medians, so it holds only while that Measured lives unchanged.
// Null means this run has no such benchmark, and the callers turn that into a left-out row, ratio
// or section.
const Figure* find(const Measured& measured, const std::string& name)
{
    const auto found = measured.medians.find(name);
    return found != measured.medians.end() ? &found->second : nullptr;
}

// The unit is glued on as given, so callers put its leading space in it and can chain pieces:
// fixed(812.4, 0, " us / ") gives "812 us / ".
std::string fixed(double value, int decimals, const std::string& unit = "")
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value << unit;
    return text.str();
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

const std::string medianOfRuns = "median of " + std::to_string(benchRepetitions) + " runs";

// Collects headings and rows in one stream, in call order. Nothing is printed here; reportTable
// takes the whole text at the end.
class Table {
  public:
    void heading(const std::string& text) { out_ << "\n" << text << "\n"; }
    void row(const std::string& what, const std::string& value, const std::string& ratio = "",
             const std::string& target = "")
    {
        // The padding is done in a stream of its own, so that the finished line can be trimmed
        // before it joins the table.
        std::ostringstream line;
        // setw holds for the next item only, so each column sets its own width. It is a minimum: a
        // longer text is not cut but pushes the later columns right.
        line << "  " << std::left << std::setw(54) << what << std::setw(26) << value << std::setw(22) << ratio
             << target;
        std::string text = line.str();
        // A row without a ratio or target would end in padding; this cuts everything after the
        // last character that is not a space.
        out_ << text.erase(text.find_last_not_of(' ') + 1) << "\n";
    }
    std::string text() const { return out_.str(); }

  private:
    std::ostringstream out_;
};

std::string realAndCpu(const Figure& figure)
{
    return fixed(figure.realUs, 0, " us / ") + fixed(figure.cpuUs, 0, " us");
}

// A frame beside its floor: the ratio of real times, and the verdict when it has a target.
void frameRow(Table* table, const std::string& what, const Figure* frame, const Figure* floor, double limit = 0)
{
    // A missing frame gives no row at all, while a missing floor below still gives the times,
    // without ratio or verdict.
    if (frame == nullptr) {
        return;
    }
    if (floor == nullptr) {
        table->row(what, realAndCpu(*frame));
        return;
    }
    // The verdict uses the unrounded ratio: 1004 us over a floor of 800 us is 1.255, which misses
    // a limit of 1.25, while 1000 us is exactly 1.25 and meets it. A limit of 0 means no target.
    const double ratio = frame->realUs / floor->realUs;
    table->row(what, realAndCpu(*frame), fixed(ratio, 2, " x"),
               limit > 0 ? "<= " + fixed(limit, 2, " x  ") + verdict(ratio <= limit) : "");
}

// Highest allowed real time as a multiple of the frame floor's, shared by the 400 x 300 rows and
// the rows by window size.
constexpr double litLimit = 1.25, stencilFillLimit = 1.9;

void perFrame(const Measured& measured, Table* table)
{
    const Figure* floor = find(measured, "frameFloor");
    const char* modes[] = {"filled", "wireframe", "points"};
    // Looks for every figure of this section before printing, so that a run filtered to other
    // benchmarks leaves no heading without rows. A new row below needs its name here too.
    bool any = floor != nullptr || find(measured, "litFrameAfterSleep") != nullptr;
    for (int mode = 0; mode < 3; ++mode) {
        any = any || find(measured, "litFrame/" + std::to_string(mode)) != nullptr ||
              find(measured, "stencilFillFrame/" + std::to_string(mode)) != nullptr;
    }
    if (!any) {
        return;
    }
    table->heading("Per frame at 400 x 300, driver work included (" + medianOfRuns +
                   "; process CPU counts every thread):");
    table->row("figure", "real / process CPU", "ratio to its floor", "target");
    if (floor != nullptr) {
        table->row("frame floor: clear, one teapot, swap", realAndCpu(*floor));
    }
    // The mode number is the benchmark's argument, so "litFrame/0" is the filled frame, and the
    // order of modes must match it. Only filled frames carry a target.
    for (int mode = 0; mode < 3; ++mode) {
        const std::string arg = "/" + std::to_string(mode);
        frameRow(table, std::string("lit frame, ") + modes[mode], find(measured, "litFrame" + arg), floor,
                 mode == 0 ? litLimit : 0);
        frameRow(table, std::string("stencil-fill frame, ") + modes[mode], find(measured, "stencilFillFrame" + arg),
                 floor, mode == 0 ? stencilFillLimit : 0);
    }
    frameRow(table, "lit frame drawn after 33 ms asleep", find(measured, "litFrameAfterSleep"), floor);
}

void bySize(const Measured& measured, Table* table)
{
    bool heading = false;
    for (const auto& [width, height] : benchWindowSizes) {
        // One benchmark per size times all three frames, so its name carries width and height, as
        // in "framesInTurnsAtSize/800/600", and the separate times sit in its counters.
        const Figure* turns =
            find(measured, "framesInTurnsAtSize/" + std::to_string(width) + "/" + std::to_string(height));
        if (turns == nullptr) {
            continue;
        }
        // The heading waits for the first size that was measured, so it appears once, or not at
        // all when none was.
        if (!heading) {
            table->heading("By window size, filled, the three frames timed in turns (" + medianOfRuns + "):");
            table->row("figure", "real / process CPU", "ratio to its floor", "target");
            heading = true;
        }
        const std::string name = std::to_string(width) + " x " + std::to_string(height);
        // Rebuilds a Figure from the counters, for example "lit_median_us" and "lit_cpu_us" for
        // "lit". at() throws if a counter is missing, so the benchmark must set both for each of
        // floor, lit and fill.
        const auto frameOf = [&](const std::string& kind) {
            return Figure{turns->counters.at(kind + "_median_us"), turns->counters.at(kind + "_cpu_us"), {}};
        };
        const Figure floor = frameOf("floor"), lit = frameOf("lit"), fill = frameOf("fill");
        table->row(name + ": frame floor", realAndCpu(floor));
        frameRow(table, name + ": lit frame", &lit, &floor, litLimit);
        frameRow(table, name + ": stencil-fill frame", &fill, &floor, stencilFillLimit);
    }
}

void text(const Measured& measured, Table* table)
{
    // Two separate measurements feed this section: the overlay and its floor as benchmarks of
    // their own, and both timed in turns within one. Either may be absent, and only the second has
    // a target.
    const Figure* bare = find(measured, "textFloor");
    const Figure* overlay = find(measured, "overlay");
    const Figure* turns = find(measured, "overlayAgainstTextFloor");
    if (bare == nullptr && overlay == nullptr && turns == nullptr) {
        return;
    }
    table->heading("The overlay (" + medianOfRuns + "):");
    table->row("figure", "real / process CPU", "ratio to its floor", "target");
    if (bare != nullptr) {
        table->row("text floor: the two lines of glyphs, bare", realAndCpu(*bare));
    }
    frameRow(table, "overlay alone", overlay, bare);
    if (turns != nullptr) {
        const auto& c = turns->counters;
        const double ratio = c.at("overlay_median_us") / c.at("floor_median_us");
        // The limit stands both in the printed text and in the comparison, so a change must touch
        // both.
        table->row("timed in turns: overlay / text floor",
                   fixed(c.at("overlay_median_us"), 0, " us / ") + fixed(c.at("floor_median_us"), 0, " us"),
                   fixed(ratio, 3, " x"), "<= 1.05 x  " + verdict(ratio <= 1.05));
        table->row("calling thread CPU: overlay / text floor",
                   fixed(c.at("overlay_thread_cpu_us"), 1, " us / ") + fixed(c.at("floor_thread_cpu_us"), 1, " us"),
                   fixed(c.at("overlay_thread_cpu_us") / c.at("floor_thread_cpu_us"), 3, " x"));
    }
}

void realBinary(const Measured& measured, Table* table)
{
    if (measured.idle) {
        const Pacing& idle = *measured.idle;
        table->heading("The real binary, idle for " + fixed(idleSeconds, 0, " s (") + std::to_string(idle.frames) +
                       " frames):");
        table->row("figure", "value", "", "target");
        // Both ends of the range count as met, judged before rounding: gaps averaging 33.1 ms give
        // 1000 / 33.1 = 30.21 frames per second, which is met.
        table->row("frames per second", fixed(idle.framesPerSecond, 2), "",
                   "29.5 to 30.3  " + verdict(idle.framesPerSecond >= 29.5 && idle.framesPerSecond <= 30.3));
        // Naming std::pair in the first entry sets the element type for the second. With fewer
        // than two events in the window the gaps are all 0, so the row reads MISSED.
        for (const auto& [what, gaps] : {std::pair{"gap between swaps: shortest / median / longest", idle.swaps},
                                         {"gap between frame starts (clears), the same", idle.starts}}) {
            table->row(what,
                       fixed(gaps.shortestMs, 1, " / ") + fixed(gaps.medianMs, 1, " / ") +
                           fixed(gaps.longestMs, 1, " ms"),
                       "", "shortest >= 30 ms  " + verdict(gaps.shortestMs >= 30));
        }
        const Figure* lit = find(measured, "litFrame/0");
        const Figure* cold = find(measured, "litFrameAfterSleep");
        // The idle figure is in milliseconds and the benchmark figures are in microseconds; 2.5 ms
        // becomes 2500 us before they are compared.
        const double perFrameUs = idle.cpuPerFrameMs * 1000;
        table->row("process CPU per frame", fixed(perFrameUs, 0, " us"));
        // An idle frame starts after 33 ms asleep, with cold caches and the renderer's threads to
        // wake: the target is judged against a lit frame drawn that way; the frame drawn back to
        // back shows what the cold start itself costs.
        if (cold != nullptr) {
            // CPU time is set against CPU time here, since the real time of an idle frame would
            // include its sleep.
            table->row("  against the lit frame drawn after 33 ms asleep", fixed(cold->cpuUs, 0, " us"),
                       fixed(perFrameUs / cold->cpuUs, 2, " x"),
                       "<= 1.10 x  " + verdict(perFrameUs <= 1.10 * cold->cpuUs));
        }
        if (lit != nullptr) {
            table->row("  against the lit frame drawn back to back", fixed(lit->cpuUs, 0, " us"),
                       fixed(perFrameUs / lit->cpuUs, 2, " x"), "the renderer's cold start");
        }
        // A full core is 1000 ms of CPU per second, so dividing by 10 gives percent: 150 ms is
        // 15.0 %. All threads are summed, so several busy cores can exceed 100 %.
        table->row("process CPU per second (share of one core)",
                   fixed(idle.cpuPerSecondMs, 1, " ms (") + fixed(idle.cpuPerSecondMs / 10, 1, " %)"));
    }
    if (measured.startUps) {
        const StartUps& s = *measured.startUps;
        table->heading("Start-up, exec to the first finished frame (median of " + std::to_string(s.runs) + "):");
        table->row("figure", "value", "ratio", "target");
        // The first frame's lit teapot and glyphs make the renderer compile its shaders once; the
        // floor that draws the same first frame pays that too, so the target is judged on it.
        table->row("the program", fixed(s.programMs, 1, " ms"));
        // Only this floor decides the verdict; the cleared-only floor below gets a ratio and an
        // explanation in the target column.
        table->row("floor that draws a first frame like the program's", fixed(s.drawingFloorMs, 1, " ms"),
                   fixed(s.programMs / s.drawingFloorMs, 2, " x"),
                   "<= 1.10 x  " + verdict(s.programMs <= 1.10 * s.drawingFloorMs));
        table->row("floor: the same window, cleared once", fixed(s.floorMs, 1, " ms"),
                   fixed(s.programMs / s.floorMs, 2, " x"), "the renderer's shader compilation");
    }
}

} // namespace

// Both choices keep the tabular layout, which gives counters their own columns.
MedianReporter::MedianReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // With repetitions the library also passes single runs and other aggregates; those are
        // printed below but not kept.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            std::string name = run.benchmark_name();
            // An aggregate's name ends in its settings and "_median", so cutting at "/min_time"
            // leaves the plain "litFrame/0" that the report looks up. A benchmark without a
            // minimum time in its name would keep the suffix and not be found.
            name = name.substr(0, name.find("/min_time"));
            // The adjusted times come in the benchmark's own time unit and are stored unconverted,
            // so the benchmarks must report in microseconds.
            Figure figure{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), {}};
            for (const auto& [counter, value] : run.counters) {
                figure.counters[counter] = value.value;
            }
            medians[name] = figure;
        }
    }
    // The base class does the printing; without this call the bench would show no lines while it
    // runs.
    ConsoleReporter::ReportRuns(runs);
}

// Each section checks for its own figures and adds nothing without them, so a partial run still
// gives a valid, shorter table.
std::string reportTable(const Measured& measured)
{
    Table table;
    perFrame(measured, &table);
    bySize(measured, &table);
    text(measured, &table);
    realBinary(measured, &table);
    return "teapot-stencil performance\nmachine: " + measured.machine + "; renderer: " + measured.renderer + "\n" +
           table.text();
}

std::string reportSummary(const Measured& measured)
{
    // The frames' ratios come from the 400 x 300 frames timed in turns with their floor, where the
    // renderer's drift falls on all three alike.
    const Figure* turns = find(measured, "framesInTurnsAtSize/400/300");
    // The text below names figures from all three sources, so one missing source gives an empty
    // string instead of a summary with gaps.
    if (!measured.idle || !measured.startUps || turns == nullptr) {
        return "";
    }
    const auto& inTurns = turns->counters;
    const double floorUs = inTurns.at("floor_median_us");
    const Pacing& idle = *measured.idle;
    const StartUps& s = *measured.startUps;
    std::ostringstream out;
    // The renderer is named by the first word of its string; without a space, find returns npos
    // and the whole string is used. The frame costs are ratios of medians: 900 us over a 750 us
    // floor prints as 1.20.
    out << "- **Frame rate:** " << fixed(idle.framesPerSecond, 1)
        << " frames a second, paced by the 33 ms timer; it does not redraw as fast as it can.\n"
        << "- **CPU while idle:** " << fixed(idle.cpuPerSecondMs / 10, 0)
        << " % of one core under Mesa's software renderer (" << measured.renderer.substr(0, measured.renderer.find(' '))
        << "), which draws every frame on the processor; a GPU takes that work off it.\n"
        << "- **Start-up:** " << fixed(s.programMs, 0) << " ms from start to the first finished frame; a bare GLUT "
        << "program that opens the same window and only clears it takes " << fixed(s.floorMs, 0)
        << " ms, and one that draws the same first frame " << fixed(s.drawingFloorMs, 0) << " ms.\n"
        << "- **Against a bare GL program:** a lit frame costs " << fixed(inTurns.at("lit_median_us") / floorUs, 2)
        << " times the bare GL work of a clear, one teapot and a swap, and a stencil-fill frame, which draws the "
        << "teapot twice, " << fixed(inTurns.at("fill_median_us") / floorUs, 2)
        << " times (the three timed in turns at 400 x 300).\n";
    return out.str();
}
