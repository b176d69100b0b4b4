// SPDX-License-Identifier: MIT
// The Windows zip as a Windows user unpacks it, read without Wine: its files and their line
// ends, the notices, and the .exe's PE header, version resource, manifest and icon group.
// make windows makes it; TEAPOT_WINDOWS_ZIP and TEAPOT_WINDOWS_EXE name the zip and the .exe
// under test.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "pe_file.h"
#include "png_file.h"
#include "process.h"
#include "suite_required.h"

namespace fs = std::filesystem;

namespace {

// The bytes of a file, as a string.
std::string bytesOf(const fs::path& path) { return readFile(path.string()); }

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
          "docs/exercises.md", "docs/exercises/answers/exercise-1.patch", "docs/exercises/images/exercise-1.png",
          "docs/frame/index.html", "docs/frame/frame-data.js"}) {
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
    EXPECT_EQ(versionText(exe, "FileVersion"), TEAPOT_VERSION) << "the version resource does not name " TEAPOT_VERSION;
    // The numbers Explorer shows: the release's three, and a fourth that is 0 for a release and
    // the days since it for a snapshot, which is flagged as a pre-release too.
    const FixedVersion version = fixedVersion(exe);
    ASSERT_TRUE(version.found) << "no fixed version information";
    EXPECT_EQ(version.major, static_cast<std::uint32_t>(TEAPOT_RELEASE_MAJOR));
    EXPECT_EQ(version.minor, static_cast<std::uint32_t>(TEAPOT_RELEASE_MINOR));
    EXPECT_EQ(version.patch, static_cast<std::uint32_t>(TEAPOT_RELEASE_PATCH));
    const std::uint32_t prerelease = 0x2;
    if (TEAPOT_SNAPSHOT) {
        EXPECT_GT(version.fourth, 0U) << "a snapshot's fourth number is 0, as a release's";
        EXPECT_EQ(version.flags & prerelease, prerelease) << "a snapshot not flagged as a pre-release";
    } else {
        EXPECT_EQ(version.fourth, 0U);
        EXPECT_EQ(version.flags & prerelease, 0U) << "a release flagged as a pre-release";
    }
    EXPECT_NE(exe.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"),
              std::string::npos)
        << "no manifest with the UTF-8 code page";
    const char* exeUnderTest = std::getenv("TEAPOT_WINDOWS_EXE");
    if (exeUnderTest != nullptr) {
        EXPECT_EQ(exe, bytesOf(exeUnderTest)) << "the .exe the Wine tests run is not the one in the zip";
    }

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
