// SPDX-License-Identifier: MIT
// The lesson's call table and the frame page's data must still be what the program calls and
// draws: one stencil-fill frame of the current binary is recorded with apitrace and its table
// and buffers compared with docs/stencil.md's and docs/frame/frame-data.js, whole where the same
// toolkit, renderer and apitrace made both.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "call_table.h"
#include "frame_page.h"
#include "png_file.h"
#include "process.h"
#include "program_under_test.h"
#include "record.h"
#include "suite_required.h"

namespace {

const std::string lessonPath = std::string(TEAPOT_SOURCE_DIR) + "/docs/stencil.md";
const std::string callsPath = std::string(TEAPOT_SOURCE_DIR) + "/docs/stencil-calls.txt";

// The first line at which two texts differ, both shown, for a failure message.
std::string firstDifference(const std::vector<std::string>& committed, const std::vector<std::string>& now,
                            const std::string& where = "the table")
{
    for (std::size_t i = 0; i < std::max(committed.size(), now.size()); ++i) {
        const std::string was = i < committed.size() ? committed[i] : "(no such row)";
        const std::string is = i < now.size() ? now[i] : "(no such row)";
        if (was != is) {
            return "line " + std::to_string(i + 1) + " of " + where + " reads\n    " + was +
                   "\nbut the program now makes\n    " + is;
        }
    }
    return "";
}

} // namespace

// The call table's marker lines are found wherever the lesson ends, with or without a line end
// after the closing one.
TEST(Lesson, TheCallTableIsFoundWhereverTheLessonEnds)
{
    const std::string table = "<!-- call table: made -->\n| # | call |\n<!-- end of call table -->";
    for (const std::string& ending : {std::string(), std::string("\n"), std::string("\nmore\n")}) {
        const std::string lesson = "before\n" + table + ending;
        std::string section;
        std::size_t begin = 0, end = 0;
        ASSERT_TRUE(tableSection(lesson, &section, &begin, &end)) << lesson;
        EXPECT_EQ(section, table + (ending.empty() ? "" : "\n")) << lesson;
        EXPECT_EQ(lesson.substr(end), ending.empty() ? "" : ending.substr(1)) << lesson;
    }
}

// A frame that starts later in the trace (the program drew more frames before SPACE) is the same
// frame; a call that moved on its own is not.
TEST(Lesson, TheFramePageIsComparedFromTheFramesFirstCall)
{
    const std::string committed = readFile(std::string(TEAPOT_SOURCE_DIR) + "/docs/frame/frame-data.js");
    ASSERT_FALSE(committed.empty());
    const auto shifted = [&](long long by, const std::string& only) {
        std::string out;
        bool made = false;
        std::istringstream lines(committed);
        for (std::string line; std::getline(lines, line);) {
            for (const std::string key : {"\"first\": ", "\"last\": "}) {
                const std::size_t at = line.find(key);
                if (at != std::string::npos && (only.empty() || line.find(only) != std::string::npos)) {
                    const std::size_t end = line.find(',', at);
                    const long long number = std::stoll(line.substr(at + key.size(), end - at - key.size()));
                    line.replace(at + key.size(), end - at - key.size(), std::to_string(number + by));
                }
            }
            // The GL calls the toolkit made, each with its number, a line each after "made".
            made = made || line.find("\"made\": [") != std::string::npos;
            if (made && only.empty() && line.rfind("        \"", 0) == 0 &&
                std::isdigit(static_cast<unsigned char>(line[9])) != 0) {
                const std::size_t space = line.find(' ', 9);
                line.replace(9, space - 9, std::to_string(std::stoll(line.substr(9, space - 9)) + by));
            }
            made = made && line.find("]}") == std::string::npos;
            out += line + "\n";
        }
        return out;
    };
    bool wholly = false;
    EXPECT_EQ(pageDifference(committed, shifted(0, ""), &wholly), "");
    EXPECT_TRUE(wholly);
    EXPECT_EQ(pageDifference(committed, shifted(723, ""), &wholly), "");
    EXPECT_NE(pageDifference(committed, shifted(723, "\"number\": 16,"), &wholly), "");
}

// A recording is taken only from a program that ends well: one that crashes as it exits is
// refused, saying so. Its folder holds an apostrophe and a space, as a build folder may.
TEST(Lesson, ARecordingOfAProgramThatCrashesAtExitIsRefused)
{
    const std::string folder = artifactPath("lesson's crash-" + std::to_string(getpid()));
    FrameRecording recording;
    std::string error;
    const bool recorded = recordStencilFrame(programUnderTest(), TEAPOT_MARKER_SHIM, folder, &recording, &error,
                                             {"TEAPOT_CRASH_AT_EXIT=1"});
    if (!recorded && error.find("apitrace is not on the PATH") != std::string::npos) {
        TEAPOT_SKIP_UNLESS_REQUIRED(error);
    }
    EXPECT_FALSE(recorded) << "a program that crashed at exit was recorded";
    EXPECT_NE(error.find("under apitrace when ESC was pressed"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

// One recording of a stencil-fill frame of the current binary, for the table's check and the
// page's, in a folder with an apostrophe and a space, as a build folder may have. It stays
// behind when a check fails, to be looked at.
class LessonFrame : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        folder = artifactPath("lesson's frame-" + std::to_string(getpid()));
        recorded = recordStencilFrame(programUnderTest(), TEAPOT_MARKER_SHIM, folder, &recording, &error);
    }
    static void TearDownTestSuite()
    {
        if (keepFolder) {
            std::cout << "the trace and its dump: " << folder << "\n";
        } else {
            std::filesystem::remove_all(folder);
        }
    }
    void SetUp() override
    {
        if (!recorded && error.find("apitrace is not on the PATH") != std::string::npos) {
            TEAPOT_SKIP_UNLESS_REQUIRED(error);
        }
        ASSERT_TRUE(recorded) << error;
    }
    void TearDown() override { keepFolder = keepFolder || HasFailure(); }

    static inline std::string folder, error;
    static inline FrameRecording recording;
    static inline bool recorded = false, keepFolder = false;
};

TEST_F(LessonFrame, CallTableIsWhatTheProgramCallsInAStencilFillFrame)
{
    std::string committed;
    ASSERT_TRUE(tableSection(readFile(lessonPath), &committed)) << lessonPath << " has no call table";
    const ProgramRows committedRows = programRowsOf(committed);
    ASSERT_FALSE(committedRows.rows.empty()) << "the lesson's call table has no rows";

    const Explanations explanations = explanationsFrom(readFile(callsPath));
    const std::string fresh = callTable(recording, explanations);
    const std::string stale = "\ndocs/stencil.md's call table is stale: if the change to the program is meant, run "
                              "`make lesson` and explain any new call in docs/stencil-calls.txt.";
    for (const CallRow& row : callRows(recording, explanations)) {
        EXPECT_FALSE(row.what.empty()) << "the lesson does not explain " << row.call << stale;
    }
    const ProgramRows freshRows = programRowsOf(fresh);
    if (committedRows.recordedWith == freshRows.recordedWith) {
        EXPECT_EQ(firstDifference(linesOf(committed), linesOf(fresh)), "") << stale;
    } else {
        // Another toolkit makes other calls of its own for the teapot and the glyphs, and
        // another apitrace may count or show them otherwise: only the program's own calls and
        // what the lesson says of them are compared.
        EXPECT_EQ(firstDifference(committedRows.rows, freshRows.rows), "") << stale;
        if (!HasFailure()) {
            GTEST_SKIP() << "The lesson says: \"" << committedRows.recordedWith << "\"\nThis run: \""
                         << freshRows.recordedWith << "\"\nOnly the program's own calls were compared, not the "
                         << "toolkit's.";
        }
    }
}

// The frame page's data is what the same recording makes now: byte for byte where the same
// renderer, toolkit and apitrace drew it; elsewhere the program's own calls, what is said of
// them, and the buffers' size, which need no picture read back.
TEST_F(LessonFrame, FramePageIsWhatTheProgramDrawsInAStencilFillFrame)
{
    const std::string committedPath = std::string(TEAPOT_SOURCE_DIR) + "/docs/frame/frame-data.js";
    const std::string committed = readFile(committedPath);
    ASSERT_FALSE(committed.empty()) << committedPath << " is missing";
    const Explanations explanations = explanationsFrom(readFile(callsPath));
    const std::vector<CallRow> rows = callRows(recording, explanations);
    const bool sourced = std::any_of(rows.begin(), rows.end(), [](const CallRow& row) { return !row.source.empty(); });
    const std::string freshPath = folder + "/frame-data.js";
    const std::string title = "One stencil-fill frame of teapot-stencil, at the start pose";
    std::string failure;
    bool wholly = false;
    // What draws here, from the buffers before the frame alone; the pictures only where they can
    // be compared.
    ASSERT_TRUE(writeFramePage(recording, rows, {TEAPOT_SOURCE_DIR}, title, freshPath, &failure, false)) << failure;
    pageDifference(committed, readFile(freshPath), &wholly);
    if (wholly && !sourced) {
        GTEST_SKIP() << "This build has no debug information, so no backtrace names the program's source lines: "
                     << "build it with -g (RelWithDebInfo, the default, or Debug) to check the frame page.";
    }
    if (wholly) {
        ASSERT_TRUE(writeFramePage(recording, rows, {TEAPOT_SOURCE_DIR}, title, freshPath, &failure)) << failure;
    }
    EXPECT_EQ(pageDifference(committed, readFile(freshPath), &wholly), "")
        << "\ndocs/frame/frame-data.js is stale: if the change to the program is meant, run `make lesson` (fresh "
        << "data: " << freshPath << ")";
    if (!HasFailure() && !wholly) {
        GTEST_SKIP() << "The page's data was drawn with \"" << pageSummaryOf(committed).drawnWith << "\"\nThis run: \""
                     << pageSummaryOf(readFile(freshPath)).drawnWith << "\"\nOnly the program's own calls and the "
                     << "buffers' size were compared, not the pictures."
                     << (sourced ? ""
                                 : " This recording names no source line (a build without -g, or an apitrace that "
                                   "records no backtraces, as Debian testing's 13.0 does), so the rows' source lines "
                                   "were not compared either.");
    }
}
