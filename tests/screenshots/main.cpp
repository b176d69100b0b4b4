// SPDX-License-Identifier: MIT
// make screenshots: writes the documentation's pictures of the program into a folder, and the
// depth complexity picture's table into the lesson, between its marker lines.
//   teapot_make_screenshots FOLDER [LESSON.md]
#include <iostream>

#include "capture.h"
#include "process.h"
#include "program_under_test.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: " << argv[0] << " FOLDER [LESSON.md]\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::string error;
    if (!captureScreenshots(programUnderTest(), TEAPOT_TRACE_SHIM, folder, &error)) {
        std::cerr << "screenshots: " << error << "\n";
        return 1;
    }
    for (const std::string& name : screenshotNames()) {
        std::cout << folder << "/" << name << "\n";
    }
    const std::string tablePath = folder + "/" + complexityTableName;
    if (argc == 3) {
        std::string written;
        if (!withComplexityTable(readFile(argv[2]), readFile(tablePath), &written)) {
            std::cerr << "screenshots: " << argv[2] << " has no depth complexity table's marker lines\n";
            return 1;
        }
        if (!replaceFile(argv[2], written)) {
            std::cerr << "screenshots: cannot write " << argv[2] << "\n";
            return 1;
        }
        removeFile(tablePath);
        std::cout << argv[2] << ": the depth complexity table\n";
    }
    return 0;
}
