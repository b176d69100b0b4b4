// SPDX-License-Identifier: MIT
// make exercise N=k: checks exercise k of docs/exercises.md on a build of the student's own
// tree. It brings the program to the exercise's pose with real X input on a private Xvfb, reads
// the frame back, and says plainly whether the exercise is solved and, if not, what is missing;
// the frame seen, the expected one and a picture of their difference go side by side into the
// output folder. With --write-expected (make exercise-pictures, on a reference answer) it writes
// the frame as the exercise's expected picture instead, once the answer passes; with --answer
// (the suite, on a reference answer) the frame must also be the expected picture where several
// answers would be right, so that the pictures the handout shows stay fresh.
//   teapot_check_exercise N BINARY OUTPUT_FOLDER [--write-expected | --answer]
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "exercises.h"
#include "png_file.h"
#include "process.h"
#include "show.h"

namespace fs = std::filesystem;

namespace {

const std::string picturesFolder = TEAPOT_EXERCISE_PICTURES;

bool save(const Image& image, const fs::path& path)
{
    return writePng(path.string(), image.width, image.height, image.rgba);
}

// The three pictures in a row, a white gap between them.
Image sideBySide(const std::vector<const Image*>& pictures)
{
    constexpr int gap = 8;
    Image row;
    for (const Image* picture : pictures) {
        row.width += picture->width + (row.width > 0 ? gap : 0);
        row.height = std::max(row.height, picture->height);
    }
    row.rgba.assign(static_cast<std::size_t>(row.width) * row.height * 4, 255);
    int left = 0;
    for (const Image* picture : pictures) {
        for (int y = 0; y < picture->height; ++y) {
            std::copy_n(&picture->rgba[static_cast<std::size_t>(y) * picture->width * 4], picture->width * 4,
                        &row.rgba[(static_cast<std::size_t>(y) * row.width + left) * 4]);
        }
        left += picture->width + gap;
    }
    return row;
}

// "llvmpipe (LLVM 15.0.6, 256 bits)\nfreeglut 3.4.0\n": the driver and the toolkit, as the
// pictures' check compares them.
std::string drawerOf(const std::string& drawnWith)
{
    const std::size_t line = drawnWith.find('\n');
    const std::string driver = drawnWith.substr(0, drawnWith.find_first_of(" \n"));
    const std::string toolkit =
        line == std::string::npos ? "" : drawnWith.substr(line + 1, drawnWith.find('\n', line + 1) - line - 1);
    return driver + " with " + toolkit;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[4] : "";
    const bool writeExpected = mode == "--write-expected";
    const bool answer = mode == "--answer";
    const Exercise* exercise = argc == 4 || writeExpected || answer ? exerciseNumbered(std::atoi(argv[1])) : nullptr;
    if (exercise == nullptr) {
        std::cerr << "usage: " << argv[0] << " N BINARY OUTPUT_FOLDER [--write-expected | --answer]   (N from 1 to "
                  << exercises().size() << ")\n";
        return 2;
    }
    const fs::path folder = argv[3];
    fs::create_directories(folder);
    const std::string name = "Exercise " + std::to_string(exercise->number) + ", " + exercise->title;
    std::cout << name << " (the work goes in " << exercise->where << ")\n";

    Seen seen;
    std::string error;
    if (!showExercise(*exercise, argv[2], TEAPOT_TRACE_SHIM, folder.string(), &seen, &error)) {
        std::cout << "  could not check it: " << error << "\n";
        return 2;
    }
    const fs::path expectedPath = fs::path(picturesFolder) / ("exercise-" + std::to_string(exercise->number) + ".png");
    Image expected;
    const bool haveExpected =
        !writeExpected && readPng(expectedPath.string(), &expected.width, &expected.height, &expected.rgba);
    Verdict verdict;
    exercise->judge(seen, haveExpected ? &expected : nullptr, &verdict);

    save(seen.frame, folder / "seen.png");
    save(seen.lit, folder / "lit.png");
    if (writeExpected) {
        if (!verdict.solved) {
            std::cout << "  the answer does not pass, so no expected picture is written:\n";
            for (const std::string& missing : verdict.missing) {
                std::cout << "  - " << missing << "\n";
            }
            return 1;
        }
        if (!save(seen.frame, expectedPath)) {
            std::cout << "  cannot write " << expectedPath.string() << "\n";
            return 2;
        }
        std::ofstream(fs::path(picturesFolder) / "renderer.txt") << seen.drawnWith;
        std::cout << "  written: " << expectedPath.string() << "\n";
        return 0;
    }

    std::string pictureNote;
    if (!haveExpected) {
        pictureNote =
            "There is no expected picture (" + expectedPath.string() + "): make exercise-pictures draws them.";
        verdict.solved = verdict.solved && !exercise->onePicture;
    } else {
        Image difference;
        Box where;
        const int differing = differingFromExpected(seen.frame, expected, &difference, &where);
        const std::string drewExpected = drawerOf(readFile(picturesFolder + "/renderer.txt"));
        const std::string drawsNow = drawerOf(seen.drawnWith);
        const std::string count =
            std::to_string(differing) + " pixels differ from the expected picture" +
            (where.empty()
                 ? ""
                 : ", most of them between (" + std::to_string(where.left) + ", " + std::to_string(where.top) +
                       ") and (" + std::to_string(where.right) + ", " + std::to_string(where.bottom) + ")");
        if (!exercise->onePicture && answer && drewExpected == drawsNow && differing > allowedDifference(seen.frame)) {
            verdict.solved = false;
            verdict.missing.push_back("the reference answer no longer draws its expected picture: " + count +
                                      ". If "
                                      "the change is meant, run make exercise-pictures.");
        } else if (!exercise->onePicture) {
            pictureNote = count + ". Several answers are right here, so only the properties above decide.";
        } else if (drewExpected != drawsNow) {
            pictureNote = count + ". The expected picture was drawn by " + drewExpected + ", this run by " + drawsNow +
                          ", which draws the teapot a little otherwise: only the properties above decide.";
        } else if (differing > allowedDifference(seen.frame)) {
            verdict.solved = false;
            verdict.missing.push_back(count + " (" + std::to_string(allowedDifference(seen.frame)) + " may)");
        } else {
            verdict.checked.push_back("the frame is the expected picture: " + count + ", " +
                                      std::to_string(allowedDifference(seen.frame)) + " may");
        }
        save(expected, folder / "expected.png");
        save(difference, folder / "difference.png");
        save(sideBySide({&seen.frame, &expected, &difference}), folder / "side-by-side.png");
    }

    if (verdict.solved) {
        std::cout << "  SOLVED. Checked:\n";
        for (const std::string& checked : verdict.checked) {
            std::cout << "  - " << checked << "\n";
        }
    } else {
        std::cout << "  NOT SOLVED YET:\n";
        for (const std::string& missing : verdict.missing) {
            std::cout << "  - " << missing << "\n";
        }
    }
    if (!pictureNote.empty()) {
        std::cout << "  " << pictureNote << "\n";
    }
    std::cout << "  The frame seen, the expected one and their difference (red), side by side: "
              << (folder / (haveExpected ? "side-by-side.png" : "seen.png")).string() << "\n";
    return verdict.solved ? 0 : 1;
}
