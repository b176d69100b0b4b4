// SPDX-License-Identifier: MIT
// One stencil-fill frame of the real binary, recorded by apitrace on a private Xvfb: the program
// started as a user would, SPACE pressed by real X input, the trace dumped.
#include "record.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "clock.h"
#include "process.h"
#include "sanitizer.h"
#include "trace_file.h"
#include "x_client.h"
#include "xvfb.h"

namespace {

// apitrace's version as its package names it (11.1 for 11.1+repack-1.1+b2), "" when unknown.
std::string apitraceVersion()
{
    int status = 0;
    const std::string version = commandOutput("dpkg-query -W -f='${Version}' apitrace", &status);
    return status == 0 ? version.substr(0, version.find_first_of("+-~")) : "";
}

} // namespace

bool recordStencilFrame(const std::string& binary, const std::string& markerShim, const std::string& folder,
                        FrameRecording* recording, std::string* error, const std::vector<std::string>& environment,
                        const Pose& pose)
{
    const std::string apitrace = commandPath("apitrace");
    if (apitrace.empty()) {
        *error = "apitrace is not on the PATH (scripts/setup.sh test installs it)";
        return false;
    }
    std::filesystem::create_directories(folder);
    const std::string trace = folder + "/stencil-frame.trace";
    const std::string swaps = folder + "/swaps.txt";
    removeFile(trace);
    removeFile(swaps);
    const std::string display = startPrivateXvfb(error);
    if (display.empty()) {
        return false;
    }
    Display* x = openDisplay(display);
    ProgramRun run;
    run.executable = apitrace;
    run.arguments = {"apitrace", "trace", "--output=" + trace, binary};
    // A backtrace of every GL call: where in the program each was made.
    run.environment = preloading(markerShim);
    run.environment.insert(run.environment.end(), {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1",
                                                   "TEAPOT_TRACE=" + swaps, "APITRACE_BACKTRACE=gl*"});
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
#if TEAPOT_WITH_ASAN
    // apitrace's wrapper loads and unloads the GL libraries itself, so a leak report at the end
    // cannot name the library that made an allocation, which its suppressions need. The
    // end-to-end suite looks for the program's leaks; this run only records its calls.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    run.environment.push_back(std::string("ASAN_OPTIONS=") + (asanOptions == nullptr ? "" : asanOptions) +
                              ":detect_leaks=0");
#endif
    run.stdoutPath = folder + "/apitrace-output.txt";
    run.stderrPath = run.stdoutPath;
    const pid_t pid = startProgram(run);
    const auto swapped = [&](std::size_t frames) {
        return waitUntil([&] { return traceTimes(swaps, "swap").size() >= frames; }, 10000);
    };
    const Window window = x == nullptr ? 0 : waitForAnyWindow(x, 10000);
    bool ok = window != 0 && swapped(3);
    if (ok) {
        const WindowPlace place = windowPlace(x, window);
        movePointerTo(x, place.x + 200, place.y + 150);
        if (pose.leftDragDown > 0) {
            dragFromMiddle(x, place, 1, 0, pose.leftDragDown);
        }
        if (pose.rightDragDown > 0) {
            dragFromMiddle(x, place, 3, 0, pose.rightDragDown);
        }
        tapKey(x, "space");
        ok = swapped(traceTimes(swaps, "swap").size() + 3);
        setKey(x, "Escape", true);
    }
    int status = 0;
    const bool ended = waitForExit(pid, 10000, &status);
    if (x != nullptr) {
        setKey(x, "Escape", false);
        XCloseDisplay(x);
    }
    stopPrivateXvfb();
    if (!ok || !ended) {
        killProgram(pid);
        *error = std::string(window == 0 ? "the program showed no window" : "the program stopped drawing") +
                 " under apitrace; its output is in " + run.stdoutPath;
        return false;
    }
    if (const std::string end = howItEnds(status); !end.empty()) {
        *error = "the program " + end + " under apitrace when ESC was pressed; its output is in " + run.stdoutPath;
        return false;
    }
    const std::string dumpFile = folder + "/stencil-frame.dump.txt";
    if (const std::string end =
            runIntoFile({apitrace, "dump", "--color=never", "--arg-names=no", "--call-nos=yes", trace}, dumpFile);
        !end.empty()) {
        *error = "apitrace dump " + end + ": " + readFile(dumpFile).substr(0, 500);
        return false;
    }
    const std::string dump = readFile(dumpFile);
    recording->apitrace = apitraceVersion();
    recording->trace = trace;
    return stencilFrameFrom(dump, recording, error);
}
