// SPDX-License-Identifier: MIT
// Thousands of seeded random real X events against the built binary: keys of every kind but
// ESC, held keys, every button and the wheel, motion inside and far outside the window with
// buttons held, resizes from 1 x 1 to 1000 x 900. Afterwards it must still run, draw at the
// timer's pace, draw a well-formed frame, hold its heap, and quit on ESC with status 0.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "process.h"
#include "trace_file.h"

namespace {

constexpr int eventsPerStorm = 3000;
// A leak is looked for in the heap's own figure (the bytes in use, as the trace library reads
// them at each swap, from malloc or from AddressSanitizer's allocator), once the storms have
// brought the driver and the toolkit to their working size: over 30 frames of an idle program,
// and over events that change nothing (unbound keys, the middle button's clicks and drags), the
// heap must stay where it was, within this. Resident memory is no measure of one: it moves with
// the renderer's threads and mapped buffers by megabytes either way, and even the heap, from
// storm to storm, moves by a megabyte with the state the storm leaves (the renderer keeps what
// each pose and mode needed). A frame or an event that leaks as little as a text stream's worth
// (some 400 bytes) goes past it.
constexpr long long allowedHeapGrowthBytes = 4LL * 1024;

// Every kind of key but ESC. Control is left out: with it held, Xlib turns [ and 3 into ESC.
const char* const keys[] = {
    "a",      "b",      "c",     "d",           "e",      "q",       "s",         "w",     "x",        "z",     "0",
    "5",      "9",      "space", "space",       "d",      "d",       "F1",        "F2",    "F5",       "F10",   "F12",
    "Left",   "Right",  "Up",    "Down",        "Return", "Tab",     "BackSpace", "Home",  "End",      "Prior", "Next",
    "Insert", "Delete", "minus", "bracketleft", "slash",  "Shift_L", "Shift_R",   "Alt_L", "Caps_Lock"};

unsigned int seedToUse()
{
    const char* chosen = std::getenv("TEAPOT_STORM_SEED");
    return chosen != nullptr ? static_cast<unsigned int>(std::strtoul(chosen, nullptr, 10)) : 20261222U;
}

bool isProgramColour(Rgb c)
{
    // White, the text's pure blue, or a shade of the teapot: gold, its pale highlight, black.
    return isWhite(c) || (c.r < 8 && c.g < 8 && c.b > 240) || (c.r + 3 >= c.g && c.g + 3 >= c.b);
}

} // namespace

class StormTest : public ProgramTest {
  protected:
    // The heap in use at the last swap, once FRAMES frames have come.
    long long heapAfterFrames(int frames)
    {
        waitForFrames(frames, 20000);
        const std::vector<long long> heap = traceValues(tracePath_, "heap");
        return heap.empty() ? -1 : heap.back();
    }
    // One storm; leaves every key and button released and the window at 400 x 300.
    void storm(std::mt19937& random)
    {
        const WindowPlace place = windowPlace(x_, window_);
        int width = 400, height = 300;
        std::set<std::string> heldKeys;
        std::set<unsigned int> heldButtons;
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

        for (int event = 0; event < eventsPerStorm; ++event) {
            const int kind = pick(0, 99);
            if (kind < 30) { // a key typed
                tapKey(x_, keys[pick(0, std::size(keys) - 1)]);
            } else if (kind < 36) { // a key pressed or released, to be held across other events
                const std::string key = keys[pick(0, std::size(keys) - 1)];
                setKey(x_, key.c_str(), heldKeys.count(key) == 0);
                heldKeys.count(key) != 0 ? (void)heldKeys.erase(key) : (void)heldKeys.insert(key);
            } else if (kind < 50) { // a button pressed or released, the wheel clicked
                const auto button = static_cast<unsigned int>(pick(1, 5));
                if (button >= 4) {
                    setButton(x_, button, true);
                    setButton(x_, button, false);
                } else {
                    setButton(x_, button, heldButtons.count(button) == 0);
                    heldButtons.count(button) != 0 ? (void)heldButtons.erase(button) : (void)heldButtons.insert(button);
                }
            } else if (kind < 94) { // motion, mostly inside the window, else anywhere on the screen
                // One draw a statement: the order of a call's arguments is the compiler's, and
                // a seed must give the same storm with GCC and Clang, on every processor.
                const bool inside = pick(0, 9) < 6;
                const int toX = inside ? place.x + pick(0, width - 1) : pick(0, 1279);
                const int toY = inside ? place.y + pick(0, height - 1) : pick(0, 1023);
                movePointerTo(x_, toX, toY);
            } else { // a resize
                width = pick(1, 1000);
                height = pick(1, 900);
                resizeWindow(x_, window_, width, height);
            }
            if (event == eventsPerStorm / 3 || event == eventsPerStorm * 2 / 3) {
                // A key held long enough for the server's auto-repeat to start.
                const char* key = pick(0, 1) == 0 ? "d" : "space";
                setKey(x_, key, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                setKey(x_, key, false);
            }
            if (event % 100 == 99) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // let a frame through now and then
            }
        }
        for (const std::string& key : heldKeys) {
            setKey(x_, key.c_str(), false);
        }
        for (unsigned int button : heldButtons) {
            setButton(x_, button, false);
        }
        resizeWindow(x_, window_, 400, 300);
        waitForFrames(10, 20000);
    }
};

TEST_F(StormTest, SurvivesThousandsOfRandomEventsAndStillWorks)
{
    const unsigned int seed = seedToUse();
    SCOPED_TRACE("storm seed " + std::to_string(seed) + " (rerun with TEAPOT_STORM_SEED=" + std::to_string(seed) + ")");
    std::mt19937 random(seed);
    Launch how;
    how.environment.push_back("TEAPOT_HEAP_TRACE=1");
    if (sanitizerQuarantineMiB > 0) {
        const char* options = std::getenv("ASAN_OPTIONS");
        how.environment.push_back("ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                                  ":quarantine_size_mb=" + std::to_string(sanitizerQuarantineMiB));
    }
    launch(how);
    const Image atStart = grabAfterFrames("start");

    const long long began = monotonicNs();
    storm(random);
    ASSERT_TRUE(isRunning(pid_)) << "the program ended during the first storm: " << howItEnded();
    storm(random);
    ASSERT_TRUE(isRunning(pid_)) << "the program ended during the second storm: " << howItEnded();
    const double seconds = static_cast<double>(monotonicNs() - began) / 1e9;

    // Idle, then events that change nothing: the heap stays where it was.
    pointAt(200, 150);
    const long long settled = heapAfterFrames(10);
    const long long idle = heapAfterFrames(30);
    const WindowPlace place = windowPlace(x_, window_);
    for (int event = 0; event < 40; ++event) {
        tapKey(x_, "x");
        setButton(x_, 2, true);
        dragPointer(x_, place.x + 150, place.y + 150, place.x + 170 + event % 7, place.y + 130 + event % 5, 3);
        setButton(x_, 2, false);
    }
    const long long afterEvents = heapAfterFrames(10);
    std::cout << "storms: " << 2 * eventsPerStorm << " events in " << seconds << " s, " << swapTimesNs().size()
              << " frames; heap in use " << settled << " bytes after them, " << idle << " after 30 idle frames, "
              << afterEvents << " after 40 unbound keys and middle drags; resident " << residentKiB(pid_) << " KiB\n";
    ASSERT_GT(settled, 0) << "the trace holds no heap figure";
    EXPECT_LE(idle - settled, allowedHeapGrowthBytes) << "the heap grows while the program draws idle frames: a leak "
                                                         "in every frame";
    EXPECT_LE(afterEvents - idle, allowedHeapGrowthBytes) << "the heap grows with events that change nothing: a leak "
                                                             "in the input callbacks";

    // Still at the timer's pace.
    const long long from = monotonicNs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int frames = countBetween(frameStartTimesNs(), from, monotonicNs());
    EXPECT_GE(frames, 20 / timeScale()) << "frames should come at the timer's pace after the storms";
    EXPECT_LE(frames, 32) << "frames should come no faster than the timer's pace after the storms";

    // A well-formed frame: the program's own colours only, and the text where it was at start.
    EXPECT_EQ(place.width, 400);
    EXPECT_EQ(place.height, 300);
    const Image after = grab("after-storms");
    int foreign = 0, strayBlue = 0, blue = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const Rgb colour = after.at(x, y);
            foreign += isProgramColour(colour) ? 0 : 1;
            blue += isBlue(colour) ? 1 : 0;
            strayBlue += isBlue(colour) && !isBlue(atStart.at(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(foreign, 0) << "colours the program never draws";
    EXPECT_EQ(strayBlue, 0) << "blue away from the two lines of text";
    EXPECT_GT(blue, 100) << "the text is gone";
    EXPECT_EQ(frameFaults(), std::vector<std::string>{}) << "frames left GL errors or unbalanced stacks";
    EXPECT_EQ(standardOutput(), "");

    // Keys go to the window under the pointer, which the storm may have left anywhere.
    pointAt(200, 150);
    setKey(x_, "Escape", true);
    int status = -1;
    const bool ended = endsWithin(5000, &status);
    setKey(x_, "Escape", false);
    ASSERT_TRUE(ended) << "ESC did not end the program after the storms";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
