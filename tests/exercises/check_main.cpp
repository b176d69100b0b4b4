// SPDX-License-Identifier: MIT
// make exercise N=k: checks exercise k of docs/exercises.md on a build of the student's own
// tree. It brings the program to the exercise's pose with real X input on a private Xvfb,
// reads the frame back and, through the trace library, the stencil buffer as the frame leaves it
// at its swap, the calls it made and the GL state it leaves; holds the stencil test off for a
// second look and makes every stencil test fail for a third (what the stencil makes must change,
// and vanish, then), turns the teapot for a fourth (a right answer holds in any pose), and says
// plainly whether the exercise is solved and, if not, what is missing; the frames seen, the
// expected one and where they are wrong go side by side into the output folder. With
// --write-expected (make exercise-pictures, on a reference answer) it writes the frame as the
// exercise's expected picture instead, once the answer passes; with --answer (the suite, on a
// reference answer) the frame must also be the expected picture where several answers would be
// right, so that the pictures the handout shows stay fresh.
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

// Holding the stencil test off must change at least this many pixels of a right answer's frame.
constexpr int stencilWorkAtLeast = 200;

// What the check saw, for the student to look at: written quickly. The expected pictures it
// writes (--write-expected) are the project's own, and written as every kept picture is.
bool save(const Image& image, const fs::path& path, bool kept = false)
{
    return writePng(path.string(), image.width, image.height, image.rgba, !kept);
}

// A picture of where a frame is wrong: the frame faded to a pale grey, red where a failed check
// counts a pixel, orange where it differs from its expected picture (and no check counts it).
Image marked(const Image& frame, const std::vector<unsigned char>& wrong, const std::vector<unsigned char>& differs)
{
    Image picture = frame;
    for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(frame.width) * frame.height; ++pixel) {
        std::uint8_t* out = &picture.rgba[pixel * 4];
        if (pixel < wrong.size() && wrong[pixel] != 0) {
            out[0] = 255;
            out[1] = out[2] = 0;
        } else if (pixel < differs.size() && differs[pixel] != 0) {
            out[0] = 255;
            out[1] = 150;
            out[2] = 0;
        } else {
            const auto grey = static_cast<std::uint8_t>(200 + (out[0] + out[1] + out[2]) / 3 * 55 / 255);
            out[0] = out[1] = out[2] = grey;
        }
    }
    return picture;
}

// Rows of pictures, a white gap between them and between the rows.
Image sideBySide(const std::vector<std::vector<const Image*>>& rows)
{
    constexpr int gap = 8;
    Image sheet;
    for (const auto& row : rows) {
        int width = 0, height = 0;
        for (const Image* picture : row) {
            width += picture->width + (width > 0 ? gap : 0);
            height = std::max(height, picture->height);
        }
        sheet.width = std::max(sheet.width, width);
        sheet.height += height + (sheet.height > 0 ? gap : 0);
    }
    sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 255);
    int top = 0;
    for (const auto& row : rows) {
        int left = 0, height = 0;
        for (const Image* picture : row) {
            for (int y = 0; y < picture->height; ++y) {
                std::copy_n(&picture->rgba[static_cast<std::size_t>(y) * picture->width * 4], picture->width * 4,
                            &sheet.rgba[(static_cast<std::size_t>(top + y) * sheet.width + left) * 4]);
            }
            left += picture->width + gap;
            height = std::max(height, picture->height);
        }
        top += height + gap;
    }
    return sheet;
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

void print(const std::string& heading, const std::vector<std::string>& lines)
{
    std::cout << "  " << heading << "\n";
    for (const std::string& line : lines) {
        std::cout << "  - " << line << "\n";
    }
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
    // An expected picture of another size than the frame is no picture to compare with.
    const bool sameSize =
        haveExpected && expected.width == seen.start.frame.width && expected.height == seen.start.frame.height;

    Verdict start, turned, resized;
    exercise->judge(seen, seen.start, sameSize ? &expected : nullptr, &start);
    exercise->judge(seen, seen.turned, nullptr, &turned);
    exercise->judge(seen, seen.resized, nullptr, &resized);
    judgeWhatTheFrameLeaves(*exercise, seen, seen.start, &start);
    judgeWhatTheFrameLeaves(*exercise, seen, seen.turned, &turned);
    judgeWhatTheFrameLeaves(*exercise, seen, seen.resized, &resized);
    bool solved = start.solved && turned.solved && resized.solved;
    std::vector<std::string> missing = start.missing, checked = start.checked;
    const std::string turnedWords = "once the teapot is turned " + std::to_string(turnPixels) + " degrees";
    const std::string resizedWords = "once the window is " + std::to_string(resizedWidth) + " x " +
                                     std::to_string(resizedHeight) + " pixels, the teapot still turned";
    for (const std::string& fault : turned.missing) {
        missing.push_back(turnedWords + ": " + fault);
    }
    // What the larger window finds that the turned pose did not already.
    for (const std::string& fault : resized.missing) {
        if (std::find(turned.missing.begin(), turned.missing.end(), fault) == turned.missing.end()) {
            missing.push_back(resizedWords + ": " + fault);
        }
    }
    checked.push_back("all of it again " + turnedWords);
    checked.push_back("and again " + resizedWords + " (the window's middle and its window terms grow with it)");

    // What the stencil makes changes when the stencil test is held off.
    std::vector<unsigned char> stencilDecides;
    const int changedWithout = differingPixels(seen.start.frame, seen.heldOff, &stencilDecides);
    if (exercise->stencilDecides) {
        const std::string changes = std::to_string(changedWithout) + " pixels change";
        checked.push_back("with the stencil test held off the window changes (" + changes +
                          "): the stencil decides it");
        if (changedWithout < stencilWorkAtLeast) {
            solved = false;
            missing.push_back("with the stencil test held off the window looks the same (only " + changes +
                              "): what it shows is not made by the stencil buffer, which should decide where paint "
                              "lands");
        }
    }

    save(seen.start.frame, folder / "seen.png");
    save(seen.start.lit, folder / "lit.png");
    if (writeExpected) {
        if (!solved) {
            print("the answer does not pass, so no expected picture is written:", missing);
            return 1;
        }
        if (!save(seen.start.frame, expectedPath, true)) {
            std::cout << "  cannot write " << expectedPath.string() << "\n";
            return 2;
        }
        std::ofstream(fs::path(picturesFolder) / "renderer.txt") << seen.drawnWith;
        std::cout << "  written: " << expectedPath.string() << "\n";
        return 0;
    }

    std::string pictureNote;
    std::vector<unsigned char> differs;
    if (!haveExpected) {
        pictureNote =
            "There is no expected picture (" + expectedPath.string() + "): make exercise-pictures draws them.";
        solved = solved && !exercise->onePicture;
    } else if (!sameSize) {
        pictureNote = "The expected picture (" + expectedPath.string() + ") is " + std::to_string(expected.width) +
                      " x " + std::to_string(expected.height) + ", the window " +
                      std::to_string(seen.start.frame.width) + " x " + std::to_string(seen.start.frame.height) +
                      ": only the properties above decide.";
        solved = solved && !exercise->onePicture;
    } else {
        const int differing = differingPixels(seen.start.frame, expected, &differs);
        const std::string drewExpected = drawerOf(readFile(picturesFolder + "/renderer.txt"));
        const std::string drawsNow = drawerOf(seen.drawnWith);
        const std::string count = std::to_string(differing) + " pixels differ from the expected picture (orange)";
        if (!exercise->onePicture && answer && drewExpected == drawsNow &&
            differing > allowedDifference(seen.start.frame)) {
            solved = false;
            missing.push_back("the reference answer no longer draws its expected picture: " + count +
                              ". If the change is meant, run make exercise-pictures.");
        } else if (!exercise->onePicture) {
            pictureNote = count + ". Several answers are right here, so only the properties above decide.";
        } else if (drewExpected != drawsNow) {
            pictureNote = count + ". The expected picture was drawn by " + drewExpected + ", this run by " + drawsNow +
                          ", which draws the teapot a little otherwise: only the properties above decide.";
        } else if (differing > allowedDifference(seen.start.frame)) {
            solved = false;
            missing.push_back(count + " (" + std::to_string(allowedDifference(seen.start.frame)) + " may)");
        } else {
            checked.push_back("the frame is the expected picture: " + count + ", " +
                              std::to_string(allowedDifference(seen.start.frame)) + " may");
        }
    }

    // Row one: the frame, the expected picture (or the lit frame), where the frame is wrong.
    // Row two: the same once turned, beside the lit frame there. Row three: the frame with the
    // stencil test held off, and in red what the stencil decided.
    const Image startWrong = marked(seen.start.frame, start.wrong, differs);
    const Image turnedWrong = marked(seen.turned.frame, turned.wrong, {});
    const Image resizedWrong = marked(seen.resized.frame, resized.wrong, {});
    const Image heldOffChanges = marked(seen.heldOff, stencilDecides, {});
    const fs::path sheet = folder / "side-by-side.png";
    save(sideBySide({{&seen.start.frame, sameSize ? &expected : &seen.start.lit, &startWrong},
                     {&seen.turned.frame, &seen.turned.lit, &turnedWrong},
                     {&seen.resized.frame, &seen.resized.lit, &resizedWrong},
                     {&seen.heldOff, &heldOffChanges}}),
         sheet);
    if (haveExpected) {
        save(expected, folder / "expected.png");
    }
    save(startWrong, folder / "difference.png");

    if (solved) {
        print("SOLVED. Checked:", checked);
    } else {
        print("NOT SOLVED YET:", missing);
    }
    if (!pictureNote.empty()) {
        std::cout << "  " << pictureNote << "\n";
    }
    std::cout
        << "  Side by side, in " << sheet.string() << ": the frame seen, "
        << (sameSize ? "the expected one" : "the lit one")
        << " and where it is wrong (red: what the checks above count; orange: where it differs from the expected "
           "picture); below, the same once the teapot is turned, and in the larger window, and the frame with the "
           "stencil test held off, with what the stencil decides in red\n";
    return solved ? 0 : 1;
}
