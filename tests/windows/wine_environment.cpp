// SPDX-License-Identifier: MIT
// The Windows program under Wine, for the tests: one private Xvfb and one Wine prefix for the
// whole test process, made before the first test.
#include "wine_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "png_file.h"
#include "process.h"
#include "xvfb.h"

namespace fs = std::filesystem;

std::string wineDisplay;
std::string winePrefix; // made once for the whole run

std::string windowsExe()
{
    const char* exe = std::getenv("TEAPOT_WINDOWS_EXE");
    return exe != nullptr ? exe : "";
}

std::vector<std::string> wineEnvironment()
{
    // No Mono or Gecko installers at the prefix's first start, no menu entries and file types
    // written into the home folder's desktop menus (winemenubuilder), and no Wine debug chatter.
    return {"DISPLAY=" + wineDisplay, "WINEPREFIX=" + winePrefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "LIBGL_ALWAYS_SOFTWARE=1"};
}

std::string windowsPath(const std::string& path)
{
    std::string spelled = "Z:" + path;
    for (char& c : spelled) {
        c = c == '/' ? '\\' : c;
    }
    return spelled;
}

namespace {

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
        wineDisplay = startPrivateXvfb(&error);
        ASSERT_FALSE(wineDisplay.empty()) << error;
        winePrefix = artifactPath("wine-prefix-" + std::to_string(getpid()));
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
        if (!winePrefix.empty()) {
            runWineTool("wineserver", "--kill", 10000);
            fs::remove_all(winePrefix);
        }
        stopPrivateXvfb();
    }
};

const auto* const wineEnvironmentRegistered = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

} // namespace
