// What a packager gets: cmake --install lays out the binary, manual page, desktop entry and
// README; the Debian package holds the same and names its runtime libraries; the installed
// binary runs and quits on ESC.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// Runs a command and returns what it printed; its exit status in *status.
std::string run(const std::string& command, int* status)
{
    const std::string output = (fs::temp_directory_path() / ("teapot-install-" + std::to_string(getpid()))).string();
    *status = std::system((command + " > " + output + " 2>&1").c_str());
    std::string printed = readFile(output);
    fs::remove(output);
    return printed;
}

const char* const installedFiles[] = {
    "bin/teapot-stencil",
    "share/man/man1/teapot-stencil.1",
    "share/applications/teapot-stencil.desktop",
    "share/doc/teapot-stencil/README.md",
};

} // namespace

class InstallTest : public ProgramTest {
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        prefix_ = fs::temp_directory_path() / ("teapot-prefix-" + std::to_string(getpid()));
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        fs::remove_all(prefix_);
    }
    fs::path prefix_;
};

TEST_F(InstallTest, InstallsEveryFileAndTheInstalledBinaryRunsAndQuitsOnEsc)
{
    int status = 0;
    const std::string printed =
        run("'" CMAKE_COMMAND "' --install '" TEAPOT_BUILD_DIR "' --prefix '" + prefix_.string() + "'", &status);
    ASSERT_EQ(status, 0) << printed;
    for (const char* file : installedFiles) {
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file << " is not installed";
    }
    EXPECT_TRUE((fs::status(prefix_ / "bin/teapot-stencil").permissions() & fs::perms::owner_exec) != fs::perms::none);

    Launch how;
    how.executable = (prefix_ / "bin/teapot-stencil").string();
    how.argv0 = how.executable;
    launch(how);
    EXPECT_EQ(windowTitle(x_, window_), how.executable);
    pointAt(200, 150);
    const Image shown = grabAfterFrames("installed");
    EXPECT_GT(countPixels(shown, isGolden), 6000);
    setKey(x_, "Escape", true);
    int exitStatus = -1;
    ASSERT_TRUE(endsWithin(3000, &exitStatus));
    setKey(x_, "Escape", false);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << "wait status " << exitStatus;
}

TEST(PackageTest, DebianPackageHoldsTheFilesAndNamesTheRuntimeLibraries)
{
    const fs::path work = fs::temp_directory_path() / ("teapot-package-" + std::to_string(getpid()));
    int status = 0;
    std::string printed =
        run("'" CPACK_COMMAND "' -G DEB --config '" TEAPOT_BUILD_DIR "/CPackConfig.cmake' -B '" + work.string() + "'",
            &status);
    ASSERT_EQ(status, 0) << printed;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(work)) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty()) << "no .deb in " << work;

    const std::string contents = run("dpkg-deb --contents '" + deb.string() + "'", &status);
    ASSERT_EQ(status, 0) << contents;
    for (const char* file : installedFiles) {
        EXPECT_NE(contents.find(std::string("./usr/") + file), std::string::npos) << file << " is not in the package";
    }
    const std::string depends = run("dpkg-deb --field '" + deb.string() + "' Depends", &status);
    ASSERT_EQ(status, 0) << depends;
    for (const char* library : {"libgl1", "libglu1-mesa", "libglut3.12"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << "Depends: " << depends << " does not name " << library;
    }
    EXPECT_EQ(run("dpkg-deb --field '" + deb.string() + "' Package", &status), "teapot-stencil\n");
    fs::remove_all(work);
}
