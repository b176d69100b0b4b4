// SPDX-License-Identifier: MIT
// A program brought to an exercise's pose as a student would bring it, on a private Xvfb: the
// real binary, real X input, and what the window shows read back from the X server.
#include "show.h"

#include "process.h"
#include "settled_frame.h"
#include "x_client.h"
#include "xvfb.h"

namespace {

// A drag straight down from the middle of the window, in steps as a hand makes it.
void dragDown(Display* x, const WindowPlace& place, unsigned int button, int pixels)
{
    const int fromX = place.x + 200, fromY = place.y + 150;
    movePointerTo(x, fromX, fromY);
    setButton(x, button, true);
    dragPointer(x, fromX, fromY, fromX, fromY + pixels, pixels);
    setButton(x, button, false);
}

bool show(const Exercise& exercise, Display* x, const std::string& display, const std::string& binary,
          const std::string& traceShim, const std::string& folder, Seen* seen, std::string* error)
{
    const std::string trace = folder + "/trace.txt";
    const std::string output = folder + "/output.txt";
    const std::string drawnWith = folder + "/drawn-with.txt";
    for (const std::string& file : {trace, output, drawnWith}) {
        removeFile(file);
    }
    ProgramRun run;
    run.executable = binary;
    run.arguments = {"teapot-stencil"};
    run.environment = {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "LD_PRELOAD=" + traceShim,
                       "TEAPOT_TRACE=" + trace, "TEAPOT_RENDERER_FILE=" + drawnWith};
    run.stdoutPath = output;
    run.stderrPath = folder + "/errors.txt";
    const pid_t pid = startProgram(run);
    const Window window = waitForWindow(x, "teapot-stencil", 10000);
    bool ok = window != 0;
    if (!ok) {
        *error = "the program opened no window; what it printed is in " + folder;
    }
    if (ok) {
        const WindowPlace place = windowPlace(x, window);
        movePointerTo(x, place.x + 200, place.y + 150);
        if (exercise.leftDragDown > 0) {
            dragDown(x, place, 1, exercise.leftDragDown);
        }
        if (exercise.rightDragDown > 0) {
            dragDown(x, place, 3, exercise.rightDragDown);
        }
        seen->lit = settledFrame(x, window, trace, error);
        ok = !seen->lit.rgba.empty();
    }
    if (ok) {
        tapKey(x, "space");
        seen->frame = settledFrame(x, window, trace, error);
        ok = !seen->frame.rgba.empty();
    }
    bool ended = false;
    if (ok) {
        setKey(x, "Escape", true);
        int status = 0;
        ended = waitForExit(pid, 5000, &status);
        setKey(x, "Escape", false);
        if (!ended) {
            *error = "the program did not end when ESC was pressed";
            ok = false;
        }
    }
    if (!ended) {
        killProgram(pid);
    }
    seen->output = readFile(output);
    seen->drawnWith = readFile(drawnWith);
    return ok;
}

} // namespace

bool showExercise(const Exercise& exercise, const std::string& binary, const std::string& traceShim,
                  const std::string& folder, Seen* seen, std::string* error)
{
    const std::string display = startPrivateXvfb(error);
    if (display.empty()) {
        return false;
    }
    Display* x = openDisplay(display);
    const bool ok = x != nullptr && show(exercise, x, display, binary, traceShim, folder, seen, error);
    if (x == nullptr) {
        *error = "cannot connect to the private X server " + display;
    } else {
        XCloseDisplay(x);
    }
    stopPrivateXvfb();
    return ok;
}
