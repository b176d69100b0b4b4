// SPDX-License-Identifier: MIT
// What a packager's Debian package holds: the same files as an install and the Debian ones, a
// dependency for every library the binary loads, hardening, AppStream metadata that validates,
// and nothing lintian would say.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "installed_files.h"
#include "png_file.h"
#include "process.h"
#include "suite_required.h"

namespace fs = std::filesystem;

namespace {

// A distribution's package build (dpkg-buildpackage gives debian/rules DEB_HOST_ARCH, as the
// build's own CMakeLists.txt reads it) judges what it builds with its own lintian and AppStream
// runs, at their versions: there the package's own runs give way, so that a newer lintian cannot
// fail the build for reasons of its own. Empty outside one, else why the run is left out.
std::string judgedByTheDistribution(const std::string& judge)
{
    if (std::getenv("DEB_HOST_ARCH") == nullptr && std::getenv("DEB_BUILD_ARCH") == nullptr) {
        return "";
    }
    return "in a distribution's package build (DEB_HOST_ARCH is set) the distribution's own " + judge +
           " judges the package it builds, not this one's";
}

} // namespace

// The package that tests/install/build_package.cmake made, as a packager would, unpacked.
class PackageTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(TEAPOT_PACKAGE_DIR)) {
            if (entry.path().extension() == ".deb") {
                deb_ = entry.path().string();
            }
        }
        ASSERT_FALSE(deb_.empty()) << "no .deb in " TEAPOT_PACKAGE_DIR;
        tree_ = temporaryFolder("unpacked-package");
        ASSERT_FALSE(tree_.empty()) << "cannot make a folder to unpack the package into";
        int status = 0;
        const std::string printed = commandOutput("dpkg-deb -x '" + deb_ + "' '" + tree_.string() + "'", &status);
        ASSERT_EQ(status, 0) << printed;
    }
    void TearDown() override { fs::remove_all(tree_); }

    std::string field(const std::string& name)
    {
        int status = 0;
        std::string value = commandOutput("dpkg-deb --field '" + deb_ + "' " + name, &status);
        EXPECT_EQ(status, 0) << value;
        return value;
    }

    std::string deb_;
    fs::path tree_;
};

TEST_F(PackageTest, HoldsTheFilesAPackagerShipsAndTheInstalledReadmesLinksResolve)
{
    EXPECT_EQ(field("Package"), "teapot-stencil\n");
    EXPECT_EQ(field("Maintainer"), TEAPOT_PACKAGE_CONTACT "\n");
    EXPECT_EQ(field("Homepage"), TEAPOT_HOMEPAGE "\n");
    for (const std::string& file : installedFiles) {
        EXPECT_TRUE(fs::is_regular_file(tree_ / "usr" / file)) << file << " is not in the package";
    }
    for (const std::string& file : debianOnlyFiles) {
        EXPECT_TRUE(fs::is_regular_file(tree_ / "usr" / file)) << file << " is not in the package";
    }
    for (const std::string& file : neverInstalledFiles) {
        EXPECT_FALSE(fs::exists(tree_ / "usr" / file)) << file << " stays in the source, out of the package";
    }
    const fs::path docs = tree_ / "usr/share/doc/teapot-stencil";
    EXPECT_GE(expectReadmeLinksResolve(docs), 20U);
    int status = 0;
    const std::string changelog = commandOutput("zcat '" + (docs / "changelog.gz").string() + "'", &status);
    EXPECT_EQ(changelog.rfind("teapot-stencil (" + std::string(TEAPOT_VERSION) + ") ", 0), 0U) << changelog;
    EXPECT_NE(readFile((docs / "copyright").string()).find("License: Expat"), std::string::npos);
}

TEST_F(PackageTest, DesktopEntryNamesAnIconThatIsInstalledInEverySize)
{
    std::string icon;
    for (const std::string& line :
         linesOf(readFile((tree_ / "usr/share/applications/org.teapot_stencil.teapot_stencil.desktop").string()))) {
        if (line.rfind("Icon=", 0) == 0) {
            icon = line.substr(5);
        }
    }
    ASSERT_EQ(icon, "teapot-stencil");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const fs::path file = tree_ / "usr/share/icons/hicolor" / (side + "x" + side) / "apps" / (icon + ".png");
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(readPng(file.string(), &width, &height, &rgba)) << file;
        EXPECT_EQ(width, size) << file;
        EXPECT_EQ(height, size) << file;
        // A picture of the teapot on a transparent ground, not a filled square.
        EXPECT_EQ(rgba[3], 0) << file << ": the corner is not transparent";
        EXPECT_EQ(rgba[(static_cast<std::size_t>(size / 2) * size + size / 2) * 4 + 3], 255) << file;
    }
}

// What a software centre reads: metadata the validator accepts (nothing above a remark), naming
// the desktop entry and the binary the package installs, with CHANGELOG.md's releases.
TEST_F(PackageTest, AppStreamMetadataValidatesAndNamesWhatThePackageInstalls)
{
    const std::string id = "org.teapot_stencil.teapot_stencil";
    const fs::path metainfo = tree_ / "usr/share/metainfo" / (id + ".metainfo.xml");
    const std::string xml = readFile(metainfo.string());
    ASSERT_FALSE(xml.empty()) << metainfo << " is not in the package";
    EXPECT_NE(xml.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(tree_ / "usr/share/applications" / (id + ".desktop")));
    EXPECT_NE(xml.find("<binary>teapot-stencil</binary>"), std::string::npos);
    EXPECT_NE(xml.find("<url type=\"homepage\">" TEAPOT_HOMEPAGE "</url>"), std::string::npos);

    std::string changelogReleases;
    for (const std::string& line : linesOf(readFile(TEAPOT_SOURCE_DIR "/CHANGELOG.md"))) {
        const std::size_t open = line.find(" (");
        if (line.rfind("## ", 0) == 0 && line != "## Unreleased" && open != std::string::npos) {
            changelogReleases += "<release version=\"" + line.substr(3, open - 3) + "\" date=\"" +
                                 line.substr(open + 2, line.size() - open - 3) + "\"/>\n";
        }
    }
    std::string listedReleases;
    for (const std::string& line : linesOf(xml)) {
        if (line.find("<release ") != std::string::npos) {
            listedReleases += line.substr(line.find('<')) + "\n";
        }
    }
    EXPECT_FALSE(changelogReleases.empty());
    EXPECT_EQ(listedReleases, changelogReleases);

    if (const std::string why = judgedByTheDistribution("AppStream validator"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (!hasCommand("appstreamcli")) {
        TEAPOT_SKIP_UNLESS_REQUIRED("appstreamcli is not installed (scripts/setup.sh test installs appstream)");
    }
    int status = 0;
    const std::string report =
        commandOutput("appstreamcli validate --no-net --explain '" + metainfo.string() + "'", &status);
    EXPECT_EQ(status, 0) << report;
    for (const std::string& line : linesOf(report)) {
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << report;
    }
}

TEST_F(PackageTest, DependsNamesAPackageForEveryLibraryTheBinaryLoads)
{
    const std::set<std::string> depends = packageNames(field("Depends"));
    const std::string binary = (tree_ / "usr/bin/teapot-stencil").string();
    int status = 0;
    const std::string dynamic = commandOutput("readelf -d '" + binary + "'", &status);
    ASSERT_EQ(status, 0) << dynamic;
    int libraries = 0;
    for (const std::string& line : linesOf(dynamic)) {
        const std::size_t open = line.find("(NEEDED)");
        if (open == std::string::npos) {
            continue;
        }
        const std::size_t from = line.find('[') + 1;
        const std::string library = line.substr(from, line.find(']') - from);
        ++libraries;
        const std::string owners = commandOutput("dpkg-query -S '*/" + library + "'", &status);
        ASSERT_EQ(status, 0) << "no installed package holds " << library << ": " << owners;
        bool named = false;
        for (const std::string& owner : linesOf(owners)) {
            const std::string package = owner.substr(0, owner.find_first_of(":,"));
            named = named || depends.count(package) > 0;
        }
        EXPECT_TRUE(named) << library << " comes from " << owners << "but Depends names none of them";
    }
    EXPECT_GE(libraries, 4) << dynamic;
}

TEST_F(PackageTest, BinaryIsPositionIndependentWithReadOnlyRelocationsBoundAtStart)
{
    int status = 0;
    const std::string binary = (tree_ / "usr/bin/teapot-stencil").string();
    const std::string dynamic = commandOutput("readelf -d '" + binary + "'", &status);
    EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("PIE"), std::string::npos) << dynamic;
    const std::string segments = commandOutput("readelf -l '" + binary + "'", &status);
    EXPECT_NE(segments.find("GNU_RELRO"), std::string::npos) << segments;
    const std::string sections = commandOutput("readelf -S '" + binary + "'", &status);
    EXPECT_EQ(sections.find(".comment"), std::string::npos) << "the packaged binary keeps its compiler notes";
    // Debian's own checker, where it is installed (devscripts): it fails on any protection it
    // finds missing, and says "unknown" where the binary has nothing to protect. It is asked only
    // what applies here. Control-flow protection (x86's CET) is left out: Debian 12's and 13's C
    // start-up files carry no CET marking, so no program linked against them gets one, however
    // it is compiled. Branch protection is arm64's, and asked of an arm64 binary only, where the
    // checker knows it (Debian 13's does, and asks it of every binary unless told not to).
    if (hasCommand("hardening-check")) {
        std::string options = "--nocfprotection";
        const std::string help = commandOutput("hardening-check --help 2>&1", &status);
        const std::string architecture = commandOutput("dpkg --print-architecture", &status);
        if (help.find("--nobranchprotection") != std::string::npos && architecture.rfind("arm64", 0) != 0) {
            options += " --nobranchprotection";
        }
        const std::string verdicts = commandOutput("hardening-check " + options + " '" + binary + "'", &status);
        EXPECT_EQ(status, 0) << verdicts;
    } else {
        std::cout << "hardening-check is not installed (devscripts): checked with readelf only\n";
    }
}

TEST_F(PackageTest, LintianFindsNothingToSay)
{
    int status = 0;
    if (const std::string why = judgedByTheDistribution("lintian"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (!hasCommand("lintian")) {
        TEAPOT_SKIP_UNLESS_REQUIRED("lintian is not installed (scripts/setup.sh test installs it)");
    }
    // Informational, experimental and pedantic tags included: the package should give lintian
    // nothing to say (and an older lintian fails on an experimental tag it would not show).
    const std::string printed = commandOutput(
        "lintian --info --display-experimental --pedantic --fail-on error,warning,info,pedantic '" + deb_ + "'",
        &status);
    std::string tags;
    for (const std::string& line : linesOf(printed)) {
        if (line.size() > 2 && line[1] == ':' && line[2] == ' ') {
            tags += line + "\n";
        }
    }
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(tags, "");
}
