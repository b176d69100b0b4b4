// SPDX-License-Identifier: MIT
// What a plain install gives: cmake --install lays out the binary, manual page, desktop entry,
// icons and documents, with the README's and the lesson's links resolving, and the installed
// binary runs and quits on ESC.
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "installed_files.h"
#include "process.h"

namespace fs = std::filesystem;

class InstallTest : public ProgramTest {
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        prefix_ = temporaryFolder("install-prefix");
        ASSERT_FALSE(prefix_.empty()) << "cannot make a folder to install into";
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        fs::remove_all(prefix_);
    }
    fs::path prefix_;
};

TEST_F(InstallTest, InstallsEveryFileButTheDebianOnesAndTheInstalledBinaryRunsAndQuitsOnEsc)
{
    int status = 0;
    const std::string printed = commandOutput(
        "'" CMAKE_COMMAND "' --install '" TEAPOT_BUILD_DIR "' --prefix '" + prefix_.string() + "'", &status);
    ASSERT_EQ(status, 0) << printed;
    for (const std::string& file : installedFiles) {
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file << " is not installed";
    }
    for (const std::string& file : debianOnlyFiles) {
        EXPECT_FALSE(fs::exists(prefix_ / file)) << file << " belongs to the Debian package only";
    }
    for (const std::string& file : neverInstalledFiles) {
        EXPECT_FALSE(fs::exists(prefix_ / file)) << file << " stays in the source";
    }
    // A plain install carries the licence among the documents; a distribution that carries it in
    // its copyright file turns that off (TEAPOT_INSTALL_LICENSE), and then it is not there.
    EXPECT_EQ(fs::is_regular_file(prefix_ / "share/doc/teapot-stencil/LICENSE"), TEAPOT_INSTALL_LICENSE != 0)
        << "LICENSE installed or not, as TEAPOT_INSTALL_LICENSE says";
    EXPECT_GE(expectReadmeLinksResolve(prefix_ / "share/doc/teapot-stencil"), 20U);
    EXPECT_TRUE((fs::status(prefix_ / "bin/teapot-stencil").permissions() & fs::perms::owner_exec) != fs::perms::none);

    Launch how;
    how.executable = (prefix_ / "bin/teapot-stencil").string();
    how.argv0 = how.executable;
    launch(how);
    EXPECT_EQ(windowTitle(x_, window_), how.executable);
    pointAt(200, 150);
    const Image shown = grabAfterFrames("installed");
    EXPECT_GT(countPixels(shown, isGolden), 6000) << "the installed program should show the lit teapot in gold";
    setKey(x_, "Escape", true);
    int exitStatus = -1;
    ASSERT_TRUE(endsWithin(3000, &exitStatus));
    setKey(x_, "Escape", false);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << "wait status " << exitStatus;
}
