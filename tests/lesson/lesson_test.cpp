// SPDX-License-Identifier: MIT
// The lesson's call table must still be what the program calls: one stencil-fill frame of the
// current binary is recorded with apitrace and its table compared with the one in
// docs/stencil.md, whole where the same toolkit and apitrace recorded both.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "call_table.h"
#include "png_file.h"
#include "process.h"
#include "program_under_test.h"
#include "record.h"
#include "suite_required.h"

namespace {

const std::string lessonPath = std::string(TEAPOT_SOURCE_DIR) + "/docs/stencil.md";
const std::string callsPath = std::string(TEAPOT_SOURCE_DIR) + "/docs/stencil-calls.txt";

// The first line at which two texts differ, both shown, for a failure message.
std::string firstDifference(const std::vector<std::string>& committed, const std::vector<std::string>& now)
{
    for (std::size_t i = 0; i < std::max(committed.size(), now.size()); ++i) {
        const std::string was = i < committed.size() ? committed[i] : "(no such row)";
        const std::string is = i < now.size() ? now[i] : "(no such row)";
        if (was != is) {
            return "line " + std::to_string(i + 1) + " of the table reads\n    " + was +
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

TEST(Lesson, CallTableIsWhatTheProgramCallsInAStencilFillFrame)
{
    std::string committed;
    ASSERT_TRUE(tableSection(readFile(lessonPath), &committed)) << lessonPath << " has no call table";
    const ProgramRows committedRows = programRowsOf(committed);
    ASSERT_FALSE(committedRows.rows.empty()) << "the lesson's call table has no rows";

    // A folder with an apostrophe and a space, as a build folder may have.
    const std::string folder = artifactPath("lesson's frame-" + std::to_string(getpid()));
    FrameRecording recording;
    std::string error;
    if (!recordStencilFrame(programUnderTest(), TEAPOT_MARKER_SHIM, folder, &recording, &error)) {
        if (error.find("apitrace is not on the PATH") != std::string::npos) {
            TEAPOT_SKIP_UNLESS_REQUIRED(error);
        }
        FAIL() << error;
    }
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
    }
    if (HasFailure()) {
        std::cout << "the trace and its dump: " << folder << "\n";
        return;
    }
    std::filesystem::remove_all(folder);
    if (committedRows.recordedWith != freshRows.recordedWith) {
        GTEST_SKIP() << "The lesson says: \"" << committedRows.recordedWith << "\"\nThis run: \""
                     << freshRows.recordedWith << "\"\nOnly the program's own calls were compared, not the "
                     << "toolkit's.";
    }
}
