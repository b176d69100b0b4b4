// SPDX-License-Identifier: MIT
// The frame a traced program shows once it has taken in the last input: what a person sees.
#include "settled_frame.h"

#include "clock.h"
#include "trace_file.h"
#include "x_client.h"

namespace {

constexpr int frameTimeoutMs = 10000;

// Waits until the program has swapped this many more frames.
bool swapped(const std::string& trace, std::size_t frames)
{
    const std::size_t target = traceTimes(trace, "swap").size() + frames;
    return waitUntil([&] { return traceTimes(trace, "swap").size() >= target; }, frameTimeoutMs, 10);
}

} // namespace

Image settledFrame(Display* display, Window window, const std::string& trace, std::string* error, int framesFirst,
                   int framesBetween, const std::function<void()>& beforeLastGrab)
{
    error->clear();
    Image shown;
    const bool steady = waitUntil(
        [&] {
            Image first;
            if (swapped(trace, static_cast<std::size_t>(framesFirst))) {
                first = grabWindow(display, window);
            }
            if (!first.rgba.empty() && beforeLastGrab) {
                beforeLastGrab();
            }
            if (first.rgba.empty() || !swapped(trace, static_cast<std::size_t>(framesBetween))) {
                *error = "the program stopped drawing: no new frame in " + std::to_string(frameTimeoutMs) + " ms";
                return true;
            }
            shown = grabWindow(display, window);
            return shown.rgba == first.rgba;
        },
        frameTimeoutMs, 0);
    if (!error->empty()) {
        return Image{};
    }
    if (!steady) {
        *error = "the frames kept changing with no input for " + std::to_string(frameTimeoutMs) + " ms";
        return Image{};
    }
    return shown;
}
