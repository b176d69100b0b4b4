// SPDX-License-Identifier: MIT
// Thousands of seeded random real X events against the built binary: keys of every kind but
// ESC, held keys, every button and the wheel, motion inside and far outside the window with
// buttons held, resizes from 1 x 1 to 1000 x 900. Afterwards it must still run, draw at the
// timer's pace, draw a well-formed frame, hold its memory, and quit on ESC with status 0.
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

namespace {

constexpr int eventsPerStorm = 3000;
// Resident memory may grow by at most this much during a second storm of the same size: the
// first one lets the driver and toolkit reach their working size. Under AddressSanitizer the
// program is given the suite's small quarantine, whatever the environment says, and its size is
// added to the bound.
constexpr long allowedGrowthKiB = 4096 + sanitizerQuarantineMiB * 1024;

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
    const long afterFirst = residentKiB(pid_);
    storm(random);
    ASSERT_TRUE(isRunning(pid_)) << "the program ended during the second storm: " << howItEnded();
    const long afterSecond = residentKiB(pid_);
    const double seconds = static_cast<double>(monotonicNs() - began) / 1e9;
    std::cout << "storms: " << 2 * eventsPerStorm << " events in " << seconds << " s, " << swapTimesNs().size()
              << " frames; resident " << afterFirst << " KiB after the first, " << afterSecond
              << " KiB after the second\n";
    EXPECT_LE(afterSecond - afterFirst, allowedGrowthKiB) << "resident memory keeps growing";

    // Still at the timer's pace.
    const long long from = monotonicNs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int frames = countBetween(frameStartTimesNs(), from, monotonicNs());
    EXPECT_GE(frames, 20 / timeScale()) << "frames should come at the timer's pace after the storms";
    EXPECT_LE(frames, 32) << "frames should come no faster than the timer's pace after the storms";

    // A well-formed frame: the program's own colours only, and the text where it was at start.
    const WindowPlace place = windowPlace(x_, window_);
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
