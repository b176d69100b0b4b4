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

TEST(Lesson, CallTableIsWhatTheProgramCallsInAStencilFillFrame)
{
    std::string committed;
    ASSERT_TRUE(tableSection(readFile(lessonPath), &committed)) << lessonPath << " has no call table";
    const ProgramRows committedRows = programRowsOf(committed);
    ASSERT_FALSE(committedRows.rows.empty()) << "the lesson's call table has no rows";

    const std::string folder = artifactPath("lesson-" + std::to_string(getpid()));
    FrameRecording recording;
    std::string error;
    if (!recordStencilFrame(programUnderTest(), TEAPOT_MARKER_SHIM, folder, &recording, &error)) {
        if (error.find("apitrace is not on the PATH") != std::string::npos) {
            TEAPOT_SKIP_UNLESS_REQUIRED(error);
        }
        FAIL() << error;
    }
    const std::string fresh = callTable(recording);
    const std::string stale = "\ndocs/stencil.md's call table is stale: if the change to the program is meant, run "
                              "`make lesson` and explain any new call in tests/lesson/call_table.cpp.";
    for (const CallRow& row : callRows(recording)) {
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
