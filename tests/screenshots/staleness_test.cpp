// SPDX-License-Identifier: MIT
// The pictures in docs/images must still show what the program draws: each is drawn anew and
// compared with the committed one, pixel by pixel where the same renderer drew both.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "capture.h"
#include "pictures.h"
#include "png_file.h"
#include "process.h"
#include "program_under_test.h"

namespace {

namespace fs = std::filesystem;

// Drawn again by the very renderer, Mesa and toolkit that drew the committed pictures, the
// software renderer gives the same pixels every time: then a picture is stale when one pixel
// differs at all, which a shininess of 16 for 15 (5,900 pixels a few units lighter) or a
// specular blue of 0.449 for 0.549 shows. Another release of the same renderer rounds a
// little otherwise at the teapot's edges: there a pixel counts as changed when a channel moves
// by more than this, and a picture is stale when more than 0.2 % of its pixels change. That
// still shows a change of pose, colour, text or rendering, though not the highlight's details.
constexpr int channelTolerance = 24;
constexpr double changedShareAllowed = 0.002;

// Rows of a 400 x 300 frame that hold the two overlay lines and nothing of the teapot. The
// glyphs are bitmaps, drawn alike by every renderer.
constexpr int topTextRows[] = {0, teapotTop};
constexpr int bottomTextRows[] = {teapotBottom, 300};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

int changedPixels(const Picture& before, const Picture& now, int fromRow, int toRow, int tolerance = channelTolerance)
{
    int changed = 0;
    for (std::size_t pixel = static_cast<std::size_t>(fromRow) * before.width * 4;
         pixel < static_cast<std::size_t>(toRow) * before.width * 4; pixel += 4) {
        int largest = 0;
        for (int channel = 0; channel < 4; ++channel) {
            largest = std::max(largest, std::abs(before.rgba[pixel + channel] - now.rgba[pixel + channel]));
        }
        changed += largest > tolerance ? 1 : 0;
    }
    return changed;
}

// The renderer's driver name: "llvmpipe (LLVM 15.0.6, 256 bits)" is drawn by llvmpipe.
std::string driverOf(const std::string& drawnWith) { return drawnWith.substr(0, drawnWith.find_first_of(" \n")); }

// A line of what drew the pictures: the renderer (0), the toolkit (1, "freeglut 3.4.0"), the GL
// version with Mesa's (2, "4.5 (Compatibility Profile) Mesa 22.3.6").
std::string lineOf(const std::string& drawnWith, int number)
{
    std::size_t begin = 0;
    for (int i = 0; i < number && begin != std::string::npos; ++i) {
        begin = drawnWith.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    return begin == std::string::npos ? "" : drawnWith.substr(begin, drawnWith.find('\n', begin) - begin);
}

std::string toolkitOf(const std::string& drawnWith) { return lineOf(drawnWith, 1); }

bool isFrameWithText(const std::string& name, const Picture& picture)
{
    return picture.width == 400 && picture.height == 300 && name.rfind("icon-", 0) != 0 &&
           name.rfind("stage-1", 0) != 0 && name.rfind("stage-2", 0) != 0 && name.rfind("stage-3", 0) != 0;
}

} // namespace

TEST(Screenshots, CommittedPicturesShowWhatTheProgramDrawsNow)
{
    const std::string fresh = artifactPath("screenshots-" + std::to_string(getpid()));
    std::string error;
    const bool captured = captureScreenshots(programUnderTest(), TEAPOT_TRACE_SHIM, fresh, &error);
    if (!captured) {
        fs::remove_all(fresh);
        FAIL() << error;
    }
    const std::string images = std::string(TEAPOT_SOURCE_DIR) + "/docs/images/";
    const std::string madeWith = readFile(images + rendererFileName),
                      drawnWith = readFile(fresh + "/" + rendererFileName);
    ASSERT_FALSE(madeWith.empty()) << images << rendererFileName << " is missing: run make screenshots";
    ASSERT_FALSE(drawnWith.empty()) << "the program did not say which renderer it draws with";
    // Another rasteriser draws the teapot's edges and lines a little differently (softpipe
    // against llvmpipe: about 1300 of 120 000 pixels in wireframe), and another toolkit version
    // tessellates the teapot differently (freeglut 2.8.1 draws it 2 pixels higher than 3.4.0),
    // so across renderers or toolkits only what every one draws alike is compared: each
    // picture's size, the blank stage and the overlay text.
    const bool sameRenderer = driverOf(madeWith) == driverOf(drawnWith);
    const bool sameToolkit = toolkitOf(madeWith) == toolkitOf(drawnWith);
    ASSERT_FALSE(toolkitOf(madeWith).empty())
        << images << rendererFileName << " names no toolkit: run make screenshots";
    if (!sameRenderer) {
        std::cout << "The committed pictures were drawn by " << driverOf(madeWith) << ", this run draws with "
                  << driverOf(drawnWith) << ": comparing only picture sizes, the blank stage picture and the overlay "
                  << "text; the teapot's pixels are not compared.\n";
    }
    const bool sameTeapot = sameRenderer && sameToolkit;
    const bool sameEverything = sameTeapot && lineOf(madeWith, 0) == lineOf(drawnWith, 0) &&
                                !lineOf(madeWith, 2).empty() && lineOf(madeWith, 2) == lineOf(drawnWith, 2);
    if (sameTeapot && !sameEverything) {
        std::cout << "The committed pictures were drawn by \"" << lineOf(madeWith, 0) << "\", " << lineOf(madeWith, 2)
                  << "; this run by \"" << lineOf(drawnWith, 0) << "\", " << lineOf(drawnWith, 2)
                  << ": comparing with a tolerance for rounding, not pixel for pixel.\n";
    }

    for (const std::string& name : screenshotNames()) {
        SCOPED_TRACE(name);
        Picture before, now;
        ASSERT_TRUE(readPng(images + name, &before.width, &before.height, &before.rgba))
            << images << name << " is missing: run make screenshots";
        ASSERT_TRUE(readPng(fresh + "/" + name, &now.width, &now.height, &now.rgba));
        ASSERT_EQ(before.width, now.width);
        ASSERT_EQ(before.height, now.height);
        const std::string stale = "docs/images/" + name + " is stale: it differs from what the program draws now (" +
                                  fresh + "/" + name + "). If the change is meant, run `make screenshots`.";
        if (sameEverything) {
            EXPECT_EQ(changedPixels(before, now, 0, before.height, 0), 0) << stale;
        } else if (sameTeapot || name.rfind("stage-1", 0) == 0) {
            EXPECT_LE(changedPixels(before, now, 0, before.height), before.width * before.height * changedShareAllowed)
                << stale;
        } else if (isFrameWithText(name, before)) {
            for (const int* rows : {topTextRows, bottomTextRows}) {
                EXPECT_EQ(changedPixels(before, now, rows[0], rows[1]), 0) << "in the overlay text: " << stale;
            }
        }
    }
    // The lesson's table of the depth complexity picture's counts, the same where the same
    // renderer, Mesa and toolkit drew them.
    std::string committedTable;
    ASSERT_TRUE(complexitySection(readFile(std::string(TEAPOT_SOURCE_DIR) + "/docs/stencil.md"), &committedTable))
        << "docs/stencil.md has no depth complexity table";
    if (sameEverything) {
        EXPECT_EQ(committedTable, readFile(fresh + "/" + complexityTableName))
            << "docs/stencil.md's depth complexity table is stale: run `make screenshots`";
    }
    // The fresh pictures stay, in the build's test artifacts, only when they show a fault.
    if (!HasFailure()) {
        fs::remove_all(fresh);
    }
    if (!sameToolkit && !HasFailure()) {
        GTEST_SKIP() << "The committed pictures were drawn with " << toolkitOf(madeWith) << ", this run draws with "
                     << toolkitOf(drawnWith) << ", which tessellates the teapot differently: only picture sizes, "
                     << "the blank stage picture and the overlay text were compared, not the teapot's pixels.";
    }
}
