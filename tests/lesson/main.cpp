// SPDX-License-Identifier: MIT
// make lesson: records one stencil-fill frame of the real binary with apitrace and writes its
// call table into the lesson, between the table's marker lines, and the frame page's data beside
// it (frame/frame-data.js).
//   teapot_make_lesson LESSON.md WORK_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "call_table.h"
#include "frame_page.h"
#include "process.h"
#include "record.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " LESSON.md WORK_FOLDER\n";
        return 2;
    }
    const std::string lessonPath = argv[1];
    const std::string lesson = readFile(lessonPath);
    std::string section;
    std::size_t begin = 0, end = 0;
    if (!tableSection(lesson, &section, &begin, &end)) {
        std::cerr << "lesson: " << lessonPath << " has no call table's marker lines to write between\n";
        return 1;
    }
    FrameRecording recording;
    std::string error;
    if (!recordStencilFrame(TEAPOT_BINARY, TEAPOT_MARKER_SHIM, argv[2], &recording, &error)) {
        std::cerr << "lesson: " << error << "\n";
        return 1;
    }
    // The lesson's words for each call, from the data file beside it.
    const std::string callsPath = (std::filesystem::path(lessonPath).parent_path() / "stencil-calls.txt").string();
    const Explanations explanations = explanationsFrom(readFile(callsPath));
    const std::string table = callTable(recording, explanations);
    // Whole or not at all: a run that stops halfway leaves the lesson as it was.
    if (!replaceFile(lessonPath, lesson.substr(0, begin) + table + lesson.substr(end))) {
        std::cerr << "lesson: cannot write " << lessonPath << "\n";
        return 1;
    }
    std::cout << lessonPath << ": the call table of one stencil-fill frame, "
              << callRows(recording, explanations).size() << " rows, recorded on " << recording.toolkit << "\n";
    // The frame page's data, from the same recording and the same words.
    const std::string pagePath = (std::filesystem::path(lessonPath).parent_path() / "frame/frame-data.js").string();
    if (!writeFramePage(recording, callRows(recording, explanations), {TEAPOT_SOURCE_DIR},
                        "One stencil-fill frame of teapot-stencil, at the start pose", pagePath, &error)) {
        std::cerr << "lesson: the frame page's data: " << error << "\n";
        return 1;
    }
    std::cout << pagePath << ": the frame page's data, " << std::filesystem::file_size(pagePath) / 1024 << " KiB\n";
    for (const CallRow& row : callRows(recording, explanations)) {
        if (row.what.empty()) {
            std::cout << "  not explained yet: " << row.call << " (add a block for it to " << callsPath << ")\n";
        }
    }
    return 0;
}
