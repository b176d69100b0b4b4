// SPDX-License-Identifier: MIT
// make screenshots: writes the documentation's pictures of the program into a folder.
#include <iostream>

#include "capture.h"
#include "program_under_test.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    std::string error;
    if (!captureScreenshots(programUnderTest(), TEAPOT_TRACE_SHIM, argv[1], &error)) {
        std::cerr << "screenshots: " << error << "\n";
        return 1;
    }
    for (const std::string& name : screenshotNames()) {
        std::cout << argv[1] << "/" << name << "\n";
    }
    return 0;
}
