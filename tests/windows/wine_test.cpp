// SPDX-License-Identifier: MIT
// The Windows program under Wine on a private Xvfb, driven by real X input: for the same actions
// it must draw the very frames the native program draws, end with status 0 on ESC and on a
// window-manager close, show its own icon, keep a non-ASCII path whole in its title, and write
// its error line into a redirected standard output. And the zip as a Windows user unpacks it.
// make windows makes both; TEAPOT_WINDOWS_EXE and TEAPOT_WINDOWS_ZIP name them. Both programs
// are traced from inside (the native one by the trace library, Wine by its GL library), so
// every picture is taken once the frames after the last input have been swapped.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clock.h"
#include "image.h"
#include "png_file.h"
#include "process.h"
#include "settled_frame.h"
#include "suite_required.h"
#include "trace_file.h"
#include "x_client.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

std::string display;
std::string prefix; // the private Wine prefix, made once for the whole run

std::string windowsExe()
{
    const char* exe = std::getenv("TEAPOT_WINDOWS_EXE");
    return exe != nullptr ? exe : "";
}

std::vector<std::string> wineEnvironment()
{
    // No Mono or Gecko installers at the prefix's first start, and no Wine debug chatter.
    return {"DISPLAY=" + display, "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "LIBGL_ALWAYS_SOFTWARE=1"};
}

// Where Wine's own start-up lines go: they are Wine's, not the program's (without the 32-bit
// Wine it reports "failed to open ... syswow64\rundll32.exe", harmlessly), and are shown only
// when the step that printed them failed.
std::string wineLog() { return artifactPath("wine-prefix.log"); }

// Runs one of Wine's own tools to its end; its wait status, or -1 when it did not end in time.
int runWineTool(const std::string& tool, const std::string& option, int timeoutMs)
{
    ProgramRun run;
    run.executable = "/usr/bin/env";
    run.arguments = {"/usr/bin/env", tool, option};
    run.environment = wineEnvironment();
    run.stderrPath = wineLog();
    const pid_t pid = startProgram(run);
    int status = -1;
    if (!waitForExit(pid, timeoutMs, &status)) {
        killProgram(pid);
        return -1;
    }
    return status;
}

bool endedWithStatusZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class WineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        if (windowsExe().empty() || !fs::exists(windowsExe()) || !hasCommand("wine")) {
            return; // each test says why it is skipped
        }
        std::string error;
        display = startPrivateXvfb(&error);
        ASSERT_FALSE(display.empty()) << error;
        prefix = artifactPath("wine-prefix-" + std::to_string(getpid()));
        // wineboot returns while the prefix's services are still finishing it; the server
        // ends once they have, and only then does a program start on a finished prefix.
        const int booted = runWineTool("wineboot", "--init", 120000);
        ASSERT_TRUE(endedWithStatusZero(booted)) << "wineboot --init: wait status " << booted << "; its output:\n"
                                                 << readFile(wineLog());
        const int settled = runWineTool("wineserver", "--wait", 120000);
        ASSERT_TRUE(endedWithStatusZero(settled))
            << "wineserver --wait: wait status " << settled << "; Wine's output:\n"
            << readFile(wineLog());
    }
    void TearDown() override
    {
        if (!prefix.empty()) {
            runWineTool("wineserver", "--kill", 10000);
            fs::remove_all(prefix);
        }
        stopPrivateXvfb();
    }
};

const auto* const wineEnvironmentRegistered = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

// How Windows spells the .exe's path under Wine, which is the program's title there.
std::string windowsPath(const std::string& path)
{
    std::string spelled = "Z:" + path;
    for (char& c : spelled) {
        c = c == '/' ? '\\' : c;
    }
    return spelled;
}

struct Running {
    pid_t pid = -1;
    Window window = 0;
    WindowPlace place;
    std::string trace; // its swaps, and for the Windows program the stencil bits it read
};

// Wine destroys a window a moment after its process ends, and a look at a window that has just
// gone fails; such a look is retried, so the failure is no reason to end the test process.
int ignoreVanishedWindow(Display* /*x*/, XErrorEvent* /*error*/) { return 0; }

class WineTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (windowsExe().empty() || !fs::exists(windowsExe())) {
            TEAPOT_SKIP_UNLESS_REQUIRED(
                "no Windows program: TEAPOT_WINDOWS_EXE names none (make test-windows builds it)");
        }
        if (prefix.empty()) {
            TEAPOT_SKIP_UNLESS_REQUIRED("Wine is not installed (scripts/setup.sh windows installs it)");
        }
        x_ = openDisplay(display);
        ASSERT_NE(x_, nullptr);
        XSetErrorHandler(ignoreVanishedWindow);
    }
    void TearDown() override
    {
        for (const pid_t pid : running_) {
            killProgram(pid);
        }
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }

    // The window of a program that has ended is gone before the next one starts, so the next
    // window found by its title is the new program's.
    void waitUntilGone(const std::string& title)
    {
        EXPECT_TRUE(waitUntil([&] { return windowTitled(x_, title) == 0; }, 15000, 50))
            << "the window of an earlier program titled " << title << " is still there";
    }

    // Starts a program and waits for its window. Its standard error (where freeglut on Windows
    // says "CreateDC failed", as it reads DISPLAY there too) goes to a file of the test's.
    Running start(bool underWine, const std::string& exe = windowsExe(),
                  const std::vector<std::string>& environment = {}, const std::string& stdoutPath = "")
    {
        ProgramRun run;
        std::string title;
        const std::string kind = underWine ? "windows" : "native";
        Running program;
        program.trace = artifactPath("wine-test-trace-" + kind);
        removeFile(program.trace);
        if (underWine) {
            run.executable = "/usr/bin/env";
            run.arguments = {"/usr/bin/env", "wine", exe};
            run.environment = wineEnvironment();
            run.environment.emplace_back("LD_PRELOAD=" TEAPOT_WINE_GL_SHIM);
            title = windowsPath(exe);
        } else {
            run.executable = TEAPOT_BINARY;
            run.arguments = {TEAPOT_BINARY};
            run.environment = {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "LD_PRELOAD=" TEAPOT_TRACE_SHIM};
            title = TEAPOT_BINARY;
        }
        run.environment.emplace_back("TEAPOT_TRACE=" + program.trace);
        run.environment.insert(run.environment.end(), environment.begin(), environment.end());
        waitUntilGone(title);
        run.stdoutPath = stdoutPath;
        run.stderrPath = artifactPath("wine-test-stderr-" + kind);
        program.pid = startProgram(run);
        running_.push_back(program.pid);
        program.window = waitForWindow(x_, title, 20000);
        EXPECT_NE(program.window, 0U) << "no window titled " << title;
        if (program.window != 0) {
            program.place = windowPlace(x_, program.window);
            // Without a window manager Wine gives the keyboard to the window under the pointer.
            movePointerTo(x_, program.place.x + 200, program.place.y + 150);
        }
        return program;
    }

    // What the window shows once the frames after the last input have been drawn.
    Image frameOf(const Running& program)
    {
        std::string error;
        Image shown = settledFrame(x_, program.window, program.trace, &error);
        EXPECT_EQ(error, "");
        return shown;
    }

    // A program that has ended and been waited for is no longer the test's to kill: its pid may
    // already belong to another process.
    void forget(pid_t pid) { running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end()); }

    void stop(const Running& program)
    {
        killProgram(program.pid);
        forget(program.pid);
    }

    bool endsWithStatusZero(const Running& program, int timeoutMs, std::string* how)
    {
        int status = -1;
        const bool ended = waitForExit(program.pid, timeoutMs, &status);
        *how = ended ? "wait status " + std::to_string(status) : "still running";
        if (ended) {
            forget(program.pid);
        }
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Display* x_ = nullptr;
    std::vector<pid_t> running_; // started and not yet waited for
};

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

namespace {

// The bytes of a file, as a string.
std::string bytesOf(const fs::path& path) { return readFile(path.string()); }

// How a text is stored in a Windows version resource: UTF-16, little-endian.
std::string utf16(const std::string& ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The PE header's subsystem field: 2 for a GUI program, 3 for a console one; -1 if not a PE file.
int peSubsystem(const std::string& exe)
{
    if (exe.size() < 0x40 || exe.compare(0, 2, "MZ") != 0) {
        return -1;
    }
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(exe[at])); };
    const std::size_t pe = byteAt(0x3c) | byteAt(0x3d) << 8U | byteAt(0x3e) << 16U | byteAt(0x3f) << 24U;
    // The signature, the 20-byte file header, then the optional header with the subsystem at 68.
    const std::size_t subsystem = pe + 4 + 20 + 68;
    if (subsystem + 2 > exe.size() || exe.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        return -1;
    }
    return static_cast<int>(byteAt(subsystem) | byteAt(subsystem + 1) << 8U);
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

bool hasCrlfLinesOnly(const std::string& text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

// The zip as a Windows user unpacks it: the program, a README and licences as Windows text
// files, the notices of what is linked in, the source the README points to, and a GUI program
// with its version and manifest.
TEST(WindowsZipTest, HoldsAWindowsProgramWithItsNoticesReadmeAndSource)
{
    const char* zipPath = std::getenv("TEAPOT_WINDOWS_ZIP");
    if (zipPath == nullptr || !fs::exists(zipPath)) {
        TEAPOT_SKIP_UNLESS_REQUIRED("no zip: TEAPOT_WINDOWS_ZIP names none (make test-windows builds it)");
    }
    const fs::path unpacked = artifactPath("windows-zip-" + std::to_string(getpid()));
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    const std::string command = "cd '" + unpacked.string() + "' && cmake -E tar xf '" + zipPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::path top;
    for (const auto& entry : fs::directory_iterator(unpacked)) {
        top = entry.path(); // the zip holds one folder
    }

    for (const char* text : {"README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "CHANGELOG.txt"}) {
        EXPECT_TRUE(hasCrlfLinesOnly(bytesOf(top / text))) << text << " is missing or not a CRLF text";
    }
    for (const char* file :
         {"teapot-stencil.exe", "src/render/frame.cpp", "src/render/gl_setup.cpp", "src/app/main.cpp",
          "docs/images/stage-4-finished-frame.png", "docs/stencil.md", "docs/images/fragment-tests.svg",
          "docs/exercises.md", "docs/exercises/answers/exercise-1.patch", "docs/exercises/images/exercise-1.png"}) {
        EXPECT_TRUE(fs::is_regular_file(top / file)) << file << " is not in the zip";
    }
    for (const char* linuxOnly : {"docs/performance.md", "README.md", "LICENSE"}) {
        EXPECT_FALSE(fs::exists(top / linuxOnly)) << linuxOnly << " is for the Linux build, not the zip";
    }
    const std::string notices = bytesOf(top / "THIRD-PARTY-NOTICES.txt");
    for (const char* text : {"freeglut", "Pawel W. Olszta", "Permission is hereby granted", "mingw-w64", "ZPL-2.1",
                             "Redistributions in binary form must reproduce", "GCC Runtime Library Exception"}) {
        EXPECT_NE(notices.find(text), std::string::npos) << "the notices do not say \"" << text << "\"";
    }
    const std::string readme = bytesOf(top / "README.txt");
    EXPECT_NE(readme.find("teapot-stencil " TEAPOT_VERSION " for Windows"), std::string::npos);
    EXPECT_NE(readme.find("src\\render\\frame.cpp"), std::string::npos);

    const std::string exe = bytesOf(top / "teapot-stencil.exe");
    EXPECT_EQ(peSubsystem(exe), 2) << "not a GUI program: a console window would open beside it";
    // The version string follows its key after the zero padding that aligns it.
    std::size_t version = exe.find(utf16("FileVersion"));
    ASSERT_NE(version, std::string::npos) << "no version resource";
    for (version += utf16("FileVersion").size(); version < exe.size() && exe[version] == '\0';) {
        ++version;
    }
    EXPECT_EQ(exe.compare(version, utf16(TEAPOT_VERSION).size(), utf16(TEAPOT_VERSION)), 0)
        << "the version resource does not name " TEAPOT_VERSION;
    // The numbers Explorer shows: the release's three, and a fourth that is 0 for a release and
    // the days since it for a snapshot, which is flagged as a pre-release too.
    const std::size_t fixed = exe.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(fixed, std::string::npos) << "no fixed version information";
    const auto word = [&](std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, exe.data() + fixed + 4 * index, 4);
        return value;
    };
    const int major = TEAPOT_RELEASE_MAJOR, minor = TEAPOT_RELEASE_MINOR, patch = TEAPOT_RELEASE_PATCH;
    EXPECT_EQ(word(2), static_cast<std::uint32_t>(major << 16 | minor));
    EXPECT_EQ(word(3) >> 16, static_cast<std::uint32_t>(patch));
    const std::uint32_t prerelease = 0x2;
    if (TEAPOT_SNAPSHOT) {
        EXPECT_GT(word(3) & 0xFFFF, 0U) << "a snapshot's fourth number is 0, as a release's";
        EXPECT_EQ(word(7) & prerelease, prerelease) << "a snapshot not flagged as a pre-release";
    } else {
        EXPECT_EQ(word(3) & 0xFFFF, 0U);
        EXPECT_EQ(word(7) & prerelease, 0U) << "a release flagged as a pre-release";
    }
    EXPECT_NE(exe.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"),
              std::string::npos)
        << "no manifest with the UTF-8 code page";
    EXPECT_EQ(exe, bytesOf(windowsExe())) << "the .exe under test is not the one in the zip";

    // The one icon group, so Explorer shows it, named for freeglut, in the sizes Windows asks for.
    const fs::path exePath = top / "teapot-stencil.exe";
    int status = 0;
    const std::string resources = commandOutput("wrestool -l '" + exePath.string() + "'", &status);
    ASSERT_EQ(status, 0) << resources;
    EXPECT_EQ(countOf(resources, "--type=14 "), 1) << resources;
    EXPECT_NE(resources.find("--type=14 --name='GLUT_ICON'"), std::string::npos) << resources;
    const std::string icon = (unpacked / "GLUT_ICON.ico").string();
    const std::string sizes = commandOutput("wrestool -x --type=14 --name=GLUT_ICON -o '" + icon + "' '" +
                                                exePath.string() + "' && icotool -l '" + icon + "'",
                                            &status);
    for (const char* size : {"16", "24", "32", "48", "256"}) {
        EXPECT_NE(sizes.find(std::string("--width=") + size + " --height=" + size + " "), std::string::npos)
            << "no " << size << "-pixel icon in:\n"
            << sizes;
    }
    fs::remove_all(unpacked);
}
