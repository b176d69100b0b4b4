// SPDX-License-Identifier: MIT
// The pictures in docs/images must still show what the program draws: each is drawn anew
// and compared with the committed one.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "capture.h"
#include "png_file.h"

namespace {

// A pixel counts as changed when a channel moves by more than this; a picture is stale when
// more than 0.2 % of its pixels change. That absorbs a different Mesa's rounding at the
// teapot's edges, not a change of pose, colour, text or rendering.
constexpr int channelTolerance = 24;
constexpr double changedShareAllowed = 0.002;

} // namespace

TEST(Screenshots, CommittedPicturesShowWhatTheProgramDrawsNow)
{
    const std::string fresh =
        (std::filesystem::temp_directory_path() / ("teapot-screenshots-" + std::to_string(getpid()))).string();
    std::string error;
    ASSERT_TRUE(captureScreenshots(TEAPOT_BINARY, TEAPOT_TRACE_SHIM, fresh, &error)) << error;

    for (const std::string& name : screenshotNames()) {
        SCOPED_TRACE(name);
        const std::string committed = std::string(TEAPOT_SOURCE_DIR) + "/docs/images/" + name;
        int width = 0, height = 0, newWidth = 0, newHeight = 0;
        std::vector<std::uint8_t> before, now;
        ASSERT_TRUE(readPng(committed, &width, &height, &before)) << committed << " is missing: run make screenshots";
        ASSERT_TRUE(readPng(fresh + "/" + name, &newWidth, &newHeight, &now));
        ASSERT_EQ(width, newWidth);
        ASSERT_EQ(height, newHeight);
        int changed = 0;
        for (std::size_t pixel = 0; pixel < before.size(); pixel += 4) {
            int largest = 0;
            for (int channel = 0; channel < 3; ++channel) {
                largest = std::max(largest, std::abs(before[pixel + channel] - now[pixel + channel]));
            }
            changed += largest > channelTolerance ? 1 : 0;
        }
        EXPECT_LE(changed, width * height * changedShareAllowed)
            << "docs/images/" << name << " is stale: " << changed << " pixels differ from what the program draws now ("
            << fresh << "/" << name << "). If the change is meant, run `make screenshots` and commit the pictures.";
    }
    if (!HasFailure()) {
        std::filesystem::remove_all(fresh);
    }
}
