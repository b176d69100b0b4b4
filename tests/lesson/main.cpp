// SPDX-License-Identifier: MIT
// make lesson: records one stencil-fill frame of the real binary with apitrace and writes its
// call table into the lesson, between the table's marker lines.
//   teapot_make_lesson LESSON.md WORK_FOLDER
#include <fstream>
#include <iostream>
#include <sstream>

#include "call_table.h"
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
    const std::string table = callTable(recording);
    std::ofstream(lessonPath, std::ios::binary) << lesson.substr(0, begin) << table << lesson.substr(end);
    std::cout << lessonPath << ": the call table of one stencil-fill frame, " << callRows(recording).size()
              << " rows, recorded on " << recording.toolkit << "\n";
    for (const CallRow& row : callRows(recording)) {
        if (row.what.empty()) {
            std::cout << "  not explained yet: " << row.call << " (add it in tests/lesson/call_table.cpp)\n";
        }
    }
    return 0;
}
