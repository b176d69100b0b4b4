// SPDX-License-Identifier: MIT
// A program brought to an exercise's poses as a student would bring it, on a private Xvfb: the
// real binary, real X input, and what the window shows read back from the X server; the trace
// library holds its stencil test off for one picture and counts the teapot's surfaces for the
// exercises that ask.
#include "show.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "clock.h"
#include "png_file.h"
#include "process.h"
#include "settled_frame.h"
#include "trace_file.h"
#include "x_client.h"
#include "xvfb.h"

namespace {

// A left drag turns the teapot a whole degree a pixel, so that a drag in steps of several
// pixels turns it exactly as far as one in single pixels (every angle on the way a whole
// number, which a float holds exactly), in a fifth of the steps. A right drag moves it a fifth
// of a unit a pixel, whose sums a float rounds: it goes a pixel at a time.
constexpr int turnStep = 5;

// The surface count the trace library writes once its file is gone: asked for, then read.
void askForSurfaces(const std::string& path)
{
    removeFile(path + ".depth.png");
    removeFile(path + ".modelview");
    removeFile(path);
}
bool readSurfaces(const std::string& path, View* view, std::string* error)
{
    if (!waitUntil([&] { return access(path.c_str(), F_OK) == 0; }, 10000)) {
        *error = "the trace library counted no surfaces of the lit teapot";
        return false;
    }
    Image depth;
    if (!readPng(path, &view->surfaces.width, &view->surfaces.height, &view->surfaces.rgba) ||
        !readPng(path + ".depth.png", &depth.width, &depth.height, &depth.rgba)) {
        *error = "the trace library's count of the lit teapot's surfaces cannot be read";
        return false;
    }
    view->depth.resize(depth.rgba.size() / 4);
    for (std::size_t pixel = 0; pixel < view->depth.size(); ++pixel) {
        const std::uint8_t* in = &depth.rgba[pixel * 4];
        view->depth[pixel] = (in[0] * 65536.0 + in[1] * 256.0 + in[2]) / 16777215.0;
    }
    std::istringstream numbers(readFile(path + ".modelview"));
    view->modelview.clear();
    for (double value = 0; numbers >> value;) {
        view->modelview.push_back(value);
    }
    if (view->modelview.size() != 16) {
        *error = "the trace library wrote no modelview matrix of the lit teapot";
        return false;
    }
    return true;
}

// The next frame begun, recorded by the trace library (TEAPOT_FRAME_RECORD): asked for (while
// a look settles, so that the frame recorded is the one that settles it), then read.
void askForRecord(const std::string& path)
{
    for (const char* part : {".stencil.png", ".state", ".calls", ""}) {
        removeFile(path + part);
    }
}
bool readRecord(const std::string& path, View* view, std::string* leftState, std::string* error)
{
    if (!waitUntil([&] { return access(path.c_str(), F_OK) == 0; }, 10000)) {
        *error = "the trace library recorded no frame";
        return false;
    }
    *leftState = readFile(path + ".state");
    if (view == nullptr) {
        return true;
    }
    view->leftState = *leftState;
    view->calls = readFile(path + ".calls");
    Image stencil;
    if (!readPng(path + ".stencil.png", &stencil.width, &stencil.height, &stencil.rgba)) {
        *error = "the trace library's record of the stencil buffer cannot be read";
        return false;
    }
    view->stencil.resize(stencil.rgba.size() / 4);
    for (std::size_t pixel = 0; pixel < view->stencil.size(); ++pixel) {
        view->stencil[pixel] = stencil.rgba[pixel * 4];
    }
    return true;
}

bool show(const Exercise& exercise, Display* x, const std::string& display, const std::string& binary,
          const std::string& traceShim, const std::string& folder, Seen* seen, std::string* error)
{
    const std::string trace = folder + "/trace.txt";
    const std::string output = folder + "/output.txt";
    const std::string drawnWith = folder + "/drawn-with.txt";
    const std::string heldOff = folder + "/stencil-held-off";
    const std::string surfaces = folder + "/surfaces.png";
    const std::string record = folder + "/frame-record";
    for (const std::string& file : {trace, output, drawnWith, heldOff, surfaces}) {
        removeFile(file);
    }
    ProgramRun run;
    run.executable = binary;
    run.arguments = {"teapot-stencil"};
    run.environment = preloading(traceShim);
    run.environment.insert(run.environment.end(),
                           {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "TEAPOT_TRACE=" + trace,
                            "TEAPOT_RENDERER_FILE=" + drawnWith, "TEAPOT_STENCIL_OFF_FILE=" + heldOff,
                            "TEAPOT_FRAME_RECORD=" + record});
    // Nothing is recorded until asked for.
    std::ofstream(record).close();
    if (exercise.needsSurfaces) {
        run.environment.push_back("TEAPOT_SURFACES_PICTURE=" + surfaces);
    }
    run.stdoutPath = output;
    run.stderrPath = folder + "/errors.txt";
    const pid_t pid = startProgram(run);
    const Window window = waitForWindow(x, "teapot-stencil", 10000);
    bool ok = window != 0;
    if (!ok) {
        *error = "the program opened no window; what it printed is in " + folder;
    }
    const auto settled = [&](Image* image) {
        if (ok) {
            *image = settledFrame(x, window, trace, error, 2, 1);
            ok = !image->rgba.empty();
        }
    };
    // A look whose frame the trace library records too.
    const auto settledAndRecorded = [&](Image* image) {
        if (ok) {
            *image = settledFrame(x, window, trace, error, 2, 1, [&] { askForRecord(record); });
            ok = !image->rgba.empty();
        }
    };
    WindowPlace place;
    if (ok) {
        place = windowPlace(x, window);
        movePointerTo(x, place.x + 200, place.y + 150);
        if (exercise.leftDragDown > 0) {
            dragFromMiddle(x, place, 1, 0, exercise.leftDragDown, turnStep);
        }
        if (exercise.rightDragDown > 0) {
            dragFromMiddle(x, place, 3, 0, exercise.rightDragDown);
        }
    }
    // The surfaces are counted in a lit frame drawn once the frames have settled, at the pose,
    // after the one recorded.
    settledAndRecorded(&seen->start.lit);
    std::string leftState;
    if (ok) {
        ok = readRecord(record, nullptr, &seen->litLeftState, error);
    }
    if (ok && exercise.needsSurfaces) {
        askForSurfaces(surfaces);
        ok = readSurfaces(surfaces, &seen->start, error);
    }
    if (ok) {
        tapKey(x, "space");
    }
    settledAndRecorded(&seen->start.frame);
    if (ok) {
        ok = readRecord(record, &seen->start, &leftState, error);
    }
    // The same frame with the stencil test held off, and with every stencil test failing, for
    // as long as the file is there.
    if (ok) {
        std::ofstream{heldOff};
    }
    settled(&seen->heldOff);
    if (ok) {
        std::ofstream{heldOff} << "fail\n";
    }
    settled(&seen->failing);
    if (ok) {
        removeFile(heldOff);
        // Turned about its own vertical axis, still in the exercise's drawing; then lit again.
        dragFromMiddle(x, place, 1, turnPixels, 0, turnStep);
    }
    settledAndRecorded(&seen->turned.frame);
    if (ok) {
        ok = readRecord(record, &seen->turned, &leftState, error);
    }
    if (ok) {
        tapKey(x, "space");
    }
    settled(&seen->turned.lit);
    if (ok && exercise.needsSurfaces) {
        askForSurfaces(surfaces);
        ok = readSurfaces(surfaces, &seen->turned, error);
    }
    // The same pose in a larger window: lit, then the exercise's drawing.
    if (ok) {
        resizeWindow(x, window, resizedWidth, resizedHeight);
    }
    settled(&seen->resized.lit);
    if (ok && seen->resized.lit.width != resizedWidth) {
        *error =
            "the window did not take the size " + std::to_string(resizedWidth) + " x " + std::to_string(resizedHeight);
        ok = false;
    }
    if (ok && exercise.needsSurfaces) {
        askForSurfaces(surfaces);
        ok = readSurfaces(surfaces, &seen->resized, error);
    }
    if (ok) {
        tapKey(x, "space");
    }
    settledAndRecorded(&seen->resized.frame);
    if (ok) {
        ok = readRecord(record, &seen->resized, &leftState, error);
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
    const std::vector<long long> bits = traceValues(trace, "stencil-bits");
    seen->stencilBits = bits.empty() ? -1 : static_cast<int>(bits.front());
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
