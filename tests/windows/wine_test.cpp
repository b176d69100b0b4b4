// SPDX-License-Identifier: MIT
// The Windows program under Wine on a private Xvfb, driven by real X input: for the same actions
// it must draw the very frames the native program draws, end with status 0 on ESC and on a
// window-manager close, show its own icon, keep a non-ASCII path whole in its title, and write
// its error line into a redirected standard output. make windows makes it; TEAPOT_WINDOWS_EXE
// names it. Both programs are traced from inside (the native one by the trace library, Wine by
// its GL library), so every picture is taken once the frames after the last input have been
// swapped.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "image.h"
#include "png_file.h"
#include "process.h"
#include "trace_file.h"
#include "wine_fixture.h"
#include "x_client.h"

namespace {

namespace fs = std::filesystem;

struct Action {
    const char* name;
    const char* key;  // a key to tap, or nullptr
    int dragX, dragY; // a left drag by this much, window pixels, when the key is nullptr
};

// Each action follows the previous one, so the last frame carries all of them.
const Action actions[] = {
    {"lit", nullptr, 0, 0},   {"space: stencil fill", "space", 0, 0}, {"d: wireframe", "d", 0, 0},
    {"d: points", "d", 0, 0}, {"left drag", nullptr, 60, 25},
};

} // namespace

class WineFramesTest : public WineTest {
  protected:
    std::vector<Image> framesOf(const Running& program)
    {
        std::vector<Image> frames;
        const int centreX = program.place.x + 200, centreY = program.place.y + 150;
        for (const Action& action : actions) {
            if (action.key != nullptr) {
                tapKey(x_, action.key);
            } else if (action.dragX != 0 || action.dragY != 0) {
                movePointerTo(x_, centreX, centreY);
                setButton(x_, 1, true);
                dragPointer(x_, centreX, centreY, centreX + action.dragX, centreY + action.dragY, 10);
                setButton(x_, 1, false);
            }
            frames.push_back(frameOf(program));
        }
        return frames;
    }
};

TEST_F(WineFramesTest, DrawsTheNativeProgramsFramesForTheSameActions)
{
    Running native = start(false);
    ASSERT_NE(native.window, 0U);
    const std::vector<Image> expected = framesOf(native);
    stop(native);

    Running windows = start(true);
    ASSERT_NE(windows.window, 0U);
    EXPECT_EQ(windows.place.width, 400);
    EXPECT_EQ(windows.place.height, 300);
    const std::vector<Image> shown = framesOf(windows);
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        const int differing = differingPixels(expected[i], shown[i]);
        EXPECT_EQ(differing, 0) << "after " << actions[i].name << ": " << differing << " pixels differ; native "
                                << savePicture(expected[i], "wine-native-" + std::to_string(i)) << ", Windows "
                                << savePicture(shown[i], "wine-windows-" + std::to_string(i));
    }
    // The frames do change from one action to the next: the comparison is not of blank windows.
    EXPECT_GT(countPixels(shown[0], isGolden), 6000);
    EXPECT_GT(countPixels(shown[1], isBlack), 6000);
    EXPECT_GT(differingPixels(shown[3], shown[4]), 100);
}

TEST_F(WineTest, EscEndsItWithStatusZero)
{
    Running windows = start(true);
    ASSERT_NE(windows.window, 0U);
    frameOf(windows);
    setKey(x_, "Escape", true);
    std::string how;
    EXPECT_TRUE(endsWithStatusZero(windows, 10000, &how)) << how;
    setKey(x_, "Escape", false);
}

TEST_F(WineTest, WindowManagerCloseEndsItWithStatusZero)
{
    Running windows = start(true);
    ASSERT_NE(windows.window, 0U);
    frameOf(windows);
    sendDeleteWindow(x_, windows.window);
    std::string how;
    EXPECT_TRUE(endsWithStatusZero(windows, 10000, &how)) << how;
}

// Pixels of two icons of one size that differ by more than a few units in opacity, or, where
// they are not transparent, in colour.
int differingIconPixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height) {
        return a.width * a.height + 1;
    }
    int differing = 0;
    for (std::size_t pixel = 0; pixel < a.rgba.size(); pixel += 4) {
        bool same = std::abs(a.rgba[pixel + 3] - b.rgba[pixel + 3]) <= 3;
        for (std::size_t channel = 0; channel < 3 && same && a.rgba[pixel + 3] > 0; ++channel) {
            same = std::abs(a.rgba[pixel + channel] - b.rgba[pixel + channel]) <= 3;
        }
        differing += same ? 0 : 1;
    }
    return differing;
}

// The window's icon, which freeglut takes from the GLUT_ICON resource, is the program's own
// teapot picture in every size Wine gives the window, not Windows' default.
TEST_F(WineTest, WindowShowsTheProgramsOwnIcon)
{
    Running windows = start(true);
    ASSERT_NE(windows.window, 0U);
    frameOf(windows);
    const std::vector<Image> icons = windowIcons(x_, windows.window);
    ASSERT_FALSE(icons.empty()) << "the window has no icon";
    for (const Image& icon : icons) {
        const std::string side = std::to_string(icon.width);
        Image ours;
        ASSERT_TRUE(
            readPng(TEAPOT_SOURCE_DIR "/docs/images/icon-" + side + ".png", &ours.width, &ours.height, &ours.rgba))
            << "the window's icon is " << side << " pixels wide, a size the program has no picture of";
        EXPECT_EQ(differingIconPixels(icon, ours), 0)
            << "the window's " << side << "-pixel icon, saved as " << savePicture(icon, "wine-icon-" + side)
            << ", is not the program's";
    }
    stop(windows);
}

// Started from a folder whose name has letters outside the Windows code page 1252 (Greek
// here), the title (the .exe's path) shows them whole, not as '?': the manifest makes UTF-8
// the program's code page.
TEST_F(WineTest, ANonAsciiFolderShowsWholeInTheTitle)
{
    const fs::path folder = artifactPath("wine-\xcf\x84\xcf\x83\xce\xac\xce\xb9-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path exe = folder / "teapot-stencil.exe";
    fs::copy_file(windowsExe(), exe, fs::copy_options::overwrite_existing);
    Running windows = start(true, exe.string());
    ASSERT_NE(windows.window, 0U);
    EXPECT_EQ(windowUtf8Title(x_, windows.window), windowsPath(exe.string()));
    stop(windows);
    fs::remove_all(folder);
}

// In a window without stencil planes the GUI program's one line reaches standard output when
// that is redirected to a file, and the program goes on drawing. Wine is shown only the host's
// configurations without stencil planes, so the window has none whatever the program asks.
TEST_F(WineTest, RedirectedStandardOutputReceivesTheErrorLine)
{
    const std::string output = artifactPath("wine-stdout.txt");
    Running windows = start(true, windowsExe(), {"TEAPOT_NO_STENCIL=1"}, output);
    ASSERT_NE(windows.window, 0U);
    frameOf(windows);
    const std::vector<long long> stencilBits = traceValues(windows.trace, "stencil-bits");
    ASSERT_FALSE(stencilBits.empty()) << "the program never asked for its stencil bits";
    EXPECT_EQ(stencilBits.front(), 0) << "the window was meant to have no stencil planes";
    const std::vector<long long> offered = traceValues(windows.trace, "configs-without-stencil");
    ASSERT_FALSE(offered.empty()) << "Wine never asked for the framebuffer configurations";
    EXPECT_GT(offered.front(), 0) << "the server offers no configuration without stencil planes";
    // The line is written before the event loop starts, so it is there by the first frame.
    EXPECT_EQ(readFile(output), "ERROR: No stencil buffer!\r\n");
    stop(windows);
}
