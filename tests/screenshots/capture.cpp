// SPDX-License-Identifier: MIT
// The pictures of the program for its documentation: the real binary on a private Xvfb,
// driven by real X input, each window grabbed from the server as a person would see it.
#include "capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "clock.h"
#include "icon.h"
#include "image.h"
#include "png_file.h"
#include "process.h"
#include "trace_file.h"
#include "x_client.h"
#include "xvfb.h"

#include <unistd.h>

namespace {

std::size_t swapsSoFar(const std::string& trace) { return traceTimes(trace, "swap").size(); }

// Waits for a few frames after an input, so the picture shows its effect.
bool waitForFrames(const std::string& trace, std::size_t frames)
{
    const std::size_t target = swapsSoFar(trace) + frames;
    return waitUntil([&] { return swapsSoFar(trace) >= target; }, 5000);
}

struct Session {
    Display* x = nullptr;
    Window window = 0;
    pid_t pid = -1;
    std::string trace;
    int left = 0, top = 0;
};

bool start(Session* session, const std::string& binary, const std::string& shim, const std::string& display,
           const std::string& folder, const std::vector<std::string>& environment, std::string* error)
{
    session->trace = folder + "/.trace-" + std::to_string(::getpid());
    removeFile(session->trace);
    ProgramRun run;
    run.executable = binary;
    run.arguments = {"teapot-stencil"};
    run.environment = preloading(shim);
    run.environment.insert(run.environment.end(),
                           {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "TEAPOT_TRACE=" + session->trace,
                            "TEAPOT_RENDERER_FILE=" + folder + "/" + rendererFileName});
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    session->pid = startProgram(run);
    session->window = waitForWindow(session->x, "teapot-stencil", 10000);
    if (session->window == 0 || !waitForFrames(session->trace, 3)) {
        *error = "the program showed no window";
        return false;
    }
    const WindowPlace place = windowPlace(session->x, session->window);
    session->left = place.x;
    session->top = place.y;
    movePointerTo(session->x, place.x + 200, place.y + 150);
    return true;
}

void stop(Session* session)
{
    killProgram(session->pid);
    removeFile(session->trace);
}

bool save(const Session& session, const std::string& folder, const std::string& name, std::string* error)
{
    if (!waitForFrames(session.trace, 3)) {
        *error = "the program stopped drawing before " + name;
        return false;
    }
    const Image shown = grabWindow(session.x, session.window);
    if (!writePng(folder + "/" + name, shown.width, shown.height, shown.rgba)) {
        *error = "cannot write " + folder + "/" + name;
        return false;
    }
    return true;
}

// The icon is the lit teapot drawn in a large window, so even the largest size is scaled down.
constexpr int iconWindowWidth = 1024;
constexpr int iconWindowHeight = 768;
// The sizes desktops ask for: menus and panels take 16 to 32, Windows the same and 256.
constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

bool saveIcons(const Session& session, const std::string& folder, std::string* error)
{
    resizeWindow(session.x, session.window, iconWindowWidth, iconWindowHeight);
    if (!waitForFrames(session.trace, 3)) {
        *error = "the program stopped drawing after the resize";
        return false;
    }
    const Image shown = grabWindow(session.x, session.window);
    if (shown.width != iconWindowWidth || shown.height != iconWindowHeight) {
        *error = "the window did not take the icon size";
        return false;
    }
    const Box square = teapotSquare(shown);
    return std::all_of(std::begin(iconSizes), std::end(iconSizes), [&](int size) {
        const Image icon = iconOf(shown, square, size);
        const std::string path = folder + "/icon-" + std::to_string(size) + ".png";
        if (!writePng(path, icon.width, icon.height, icon.rgba)) {
            *error = "cannot write " + path;
            return false;
        }
        return true;
    });
}

// The colours of the depth complexity picture by count, 1 to 8 and more: light to dark, so that
// they read in order in grey too; 0 stays white.
const Rgb complexityColours[] = {{255, 237, 160}, {254, 178, 76}, {253, 141, 60}, {240, 59, 32},
                                 {189, 0, 38},    {128, 0, 38},   {77, 0, 75},    {20, 20, 20}};
const char* const complexityColourNames[] = {"pale yellow", "light orange", "orange", "red",
                                             "dark red",    "maroon",       "purple", "near black"};
constexpr int complexityColourCount = 8;

// How many of the teapot's surfaces lie under each pixel of the lit frame at the start pose,
// counted in the stencil buffer by the trace library (GL_INCR, the depth test off): written as
// the picture, a colour a count, and the counts' table.
bool saveDepthComplexity(const Session& session, const std::string& folder, std::string* error)
{
    const std::string counted = folder + "/.surfaces-" + std::to_string(::getpid()) + ".png";
    Image counts;
    const bool read = waitUntil([&] { return access(counted.c_str(), F_OK) == 0; }, 10000) &&
                      readPng(counted, &counts.width, &counts.height, &counts.rgba);
    removeFile(counted);
    if (!read) {
        *error = "the trace library counted no surfaces of the lit teapot";
        return false;
    }
    (void)session;
    Image picture = counts;
    std::vector<int> histogram(256, 0);
    for (std::size_t pixel = 0; pixel < counts.rgba.size() / 4; ++pixel) {
        const int count = counts.rgba[pixel * 4];
        ++histogram[static_cast<std::size_t>(count)];
        const Rgb shown =
            count == 0 ? Rgb{255, 255, 255} : complexityColours[std::min(count, complexityColourCount) - 1];
        picture.rgba[pixel * 4] = static_cast<std::uint8_t>(shown.r);
        picture.rgba[pixel * 4 + 1] = static_cast<std::uint8_t>(shown.g);
        picture.rgba[pixel * 4 + 2] = static_cast<std::uint8_t>(shown.b);
        picture.rgba[pixel * 4 + 3] = 255;
    }
    if (!writePng(folder + "/depth-complexity.png", picture.width, picture.height, picture.rgba)) {
        *error = "cannot write " + folder + "/depth-complexity.png";
        return false;
    }
    return replaceFile(folder + "/" + complexityTableName, depthComplexityTable(histogram));
}

} // namespace

const char* const rendererFileName = "renderer.txt";
const char* const complexityTableName = "depth-complexity.md";

namespace {

const std::string complexityOpens = "<!-- depth complexity table: made by `make screenshots` from the real binary; "
                                    "do not edit by hand -->\n";
const std::string complexityCloses = "<!-- end of depth complexity table -->";

// Where the table's lines begin and end in the lesson.
bool complexityPlace(const std::string& lesson, std::size_t* from, std::size_t* to)
{
    const std::size_t opens = lesson.find(complexityOpens);
    const std::size_t closes = opens == std::string::npos ? opens : lesson.find(complexityCloses, opens);
    if (closes == std::string::npos) {
        return false;
    }
    *from = opens + complexityOpens.size();
    *to = closes;
    return true;
}

} // namespace

bool complexitySection(const std::string& lesson, std::string* section)
{
    std::size_t from = 0, to = 0;
    if (!complexityPlace(lesson, &from, &to)) {
        return false;
    }
    *section = lesson.substr(from, to - from);
    return true;
}

bool withComplexityTable(const std::string& lesson, const std::string& table, std::string* written)
{
    std::size_t from = 0, to = 0;
    if (!complexityPlace(lesson, &from, &to)) {
        return false;
    }
    *written = lesson.substr(0, from) + table + lesson.substr(to);
    return true;
}

std::string depthComplexityTable(const std::vector<int>& histogram)
{
    long long all = 0, covered = 0;
    int deepest = 0;
    for (std::size_t count = 0; count < histogram.size(); ++count) {
        all += histogram[count];
        if (count > 0 && histogram[count] > 0) {
            covered += histogram[count];
            deepest = static_cast<int>(count);
        }
    }
    std::string table = "| surfaces under the pixel | colour | pixels | share of the teapot's |\n|---|---|---|---|\n";
    for (int count = 1; count <= deepest; ++count) {
        const int pixels = histogram[static_cast<std::size_t>(count)];
        const Rgb colour = complexityColours[std::min(count, complexityColourCount) - 1];
        char hex[8];
        static_cast<void>(std::snprintf(hex, sizeof hex, "#%02x%02x%02x", colour.r, colour.g, colour.b));
        char share[16];
        static_cast<void>(std::snprintf(share, sizeof share, "%.1f %%",
                                        covered > 0 ? 100.0 * pixels / static_cast<double>(covered) : 0.0));
        table += "| " + std::to_string(count) + " | " +
                 complexityColourNames[std::min(count, complexityColourCount) - 1] + " (`" + hex + "`) | " +
                 std::to_string(pixels) + " | " + share + " |\n";
    }
    table += "| 0 (not the teapot) | white | " + std::to_string(histogram[0]) + " | |\n";
    (void)all;
    return table;
}

const std::vector<std::string>& screenshotNames()
{
    static const std::vector<std::string> names = {"lit.png",
                                                   "stencil-fill.png",
                                                   "wireframe-lit.png",
                                                   "wireframe-stencil-fill.png",
                                                   "points-lit.png",
                                                   "points-stencil-fill.png",
                                                   "turned-nearer-lit.png",
                                                   "turned-nearer-stencil-fill.png",
                                                   "stage-1-colour-after-mark.png",
                                                   "stage-2-stencil-mask.png",
                                                   "stage-3-depth-after-mark.png",
                                                   "stage-4-finished-frame.png",
                                                   "fill-quad-through-mask.png",
                                                   "fill-quad-without-stencil.png",
                                                   "stencil-fill-under-gl-less.png",
                                                   "depth-complexity.png",
                                                   "icon-16.png",
                                                   "icon-24.png",
                                                   "icon-32.png",
                                                   "icon-48.png",
                                                   "icon-64.png",
                                                   "icon-128.png",
                                                   "icon-256.png"};
    return names;
}

bool captureScreenshots(const std::string& binary, const std::string& shim, const std::string& folder,
                        std::string* error)
{
    std::filesystem::create_directories(folder);
    const std::string display = startPrivateXvfb(error);
    if (display.empty()) {
        return false;
    }
    Session session;
    session.x = openDisplay(display);
    bool ok = session.x != nullptr && start(&session, binary, shim, display, folder, {}, error);

    // One pass through every rendering, each in both modes, by the keys a person would press.
    const char* const sequence[][2] = {{nullptr, "lit.png"},
                                       {"space", "stencil-fill.png"},
                                       {"d", "wireframe-stencil-fill.png"},
                                       {"space", "wireframe-lit.png"},
                                       {"d", "points-lit.png"},
                                       {"space", "points-stencil-fill.png"},
                                       {"d", nullptr},
                                       {"space", nullptr}};
    for (const auto& [key, name] : sequence) {
        if (!ok) {
            break;
        }
        if (key != nullptr) {
            tapKey(session.x, key);
        }
        ok = name == nullptr || save(session, folder, name, error);
    }
    if (ok) {
        // Turned by a left drag, then brought nearer by a right drag downwards.
        const int x = session.left + 200, y = session.top + 150;
        setButton(session.x, 1, true);
        dragPointer(session.x, x, y, x + 50, y + 25, 10);
        setButton(session.x, 1, false);
        setButton(session.x, 3, true);
        dragPointer(session.x, x + 50, y + 25, x + 50, y + 32, 7);
        setButton(session.x, 3, false);
        ok = save(session, folder, "turned-nearer-lit.png", error);
        tapKey(session.x, "space");
        ok = ok && save(session, folder, "turned-nearer-stencil-fill.png", error);
    }
    stop(&session);

    // The stages of one stencil-fill frame, read from the program's own GL state.
    if (ok) {
        ok = start(&session, binary, shim, display, folder, {"TEAPOT_STAGES=" + folder}, error);
        tapKey(session.x, "space");
        ok = ok && waitForFrames(session.trace, 3);
        stop(&session);
    }
    // The stencil fill with what the program does not draw itself, on its own state: the fill
    // pass as one quad over the window, through the mask and without it, and the depth test
    // the program does not use.
    const char* const variants[][2] = {{"TEAPOT_FILL=quad", "fill-quad-through-mask.png"},
                                       {"TEAPOT_FILL=quad-without-stencil", "fill-quad-without-stencil.png"},
                                       {"TEAPOT_DEPTH_FUNC=less", "stencil-fill-under-gl-less.png"}};
    for (const auto& [setting, name] : variants) {
        if (!ok) {
            break;
        }
        ok = start(&session, binary, shim, display, folder, {setting}, error);
        if (ok) {
            tapKey(session.x, "space");
            ok = save(session, folder, name, error);
        }
        stop(&session);
    }
    // The teapot's depth complexity at the start pose, counted by the trace library as the next
    // lit frame draws it.
    if (ok) {
        const std::string counted = folder + "/.surfaces-" + std::to_string(::getpid()) + ".png";
        removeFile(counted);
        ok = start(&session, binary, shim, display, folder, {"TEAPOT_SURFACES_PICTURE=" + counted}, error) &&
             saveDepthComplexity(session, folder, error);
        stop(&session);
    }
    // The icon, in a window of its own that starts as the program does.
    if (ok) {
        ok = start(&session, binary, shim, display, folder, {}, error) && saveIcons(session, folder, error);
        stop(&session);
    }
    if (session.x != nullptr) {
        XCloseDisplay(session.x);
    }
    stopPrivateXvfb();
    for (const std::string& name : screenshotNames()) {
        if (ok && !std::filesystem::exists(folder + "/" + name)) {
            *error = name + " was not written";
            ok = false;
        }
    }
    return ok;
}
