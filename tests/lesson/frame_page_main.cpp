// SPDX-License-Identifier: MIT
// An exercise's reference answer as a frame page's data (docs/exercises/answers/frames/): one
// frame of the answer's program at the exercise's pose, recorded and replayed as the lesson's
// frame is; with --check, whether the data there is still what the answer draws.
//   teapot_frame_page NUMBER ANSWER_BINARY ANSWER_SOURCES DATA.js WORK_FOLDER [--check]
// ANSWER_SOURCES is the folder of the answer's patched copies, whose lines the page shows before
// the sources' own.
#include <filesystem>
#include <iostream>

#include "call_table.h"
#include "exercises.h"
#include "frame_page.h"
#include "process.h"
#include "record.h"

int main(int argc, char** argv)
{
    const bool check = argc == 7 && std::string(argv[6]) == "--check";
    const Exercise* exercise = argc == 6 || check ? exerciseNumbered(std::atoi(argv[1])) : nullptr;
    if (exercise == nullptr) {
        std::cerr << "usage: " << argv[0] << " NUMBER ANSWER_BINARY ANSWER_SOURCES DATA.js WORK_FOLDER [--check]\n";
        return 2;
    }
    const std::string binary = argv[2], answerSources = argv[3], dataPath = argv[4], folder = argv[5];
    FrameRecording recording;
    std::string error;
    if (!recordStencilFrame(binary, TEAPOT_MARKER_SHIM, folder, &recording, &error, {},
                            Pose{exercise->leftDragDown, exercise->rightDragDown})) {
        std::cerr << "answer page: " << error << "\n";
        return 1;
    }
    // The lesson's words are for the program's own frame: matched by call and occurrence in an
    // answer's frame they would say what another call does there (the answer's first
    // glDisable(GL_LIGHTING) is not the text's), so the answer's rows carry none, and the page
    // sends the reader to the handout.
    const std::vector<CallRow> rows = callRows(recording, Explanations{});
    const std::string title = "Exercise " + std::to_string(exercise->number) + ", " + exercise->title +
                              ": the reference answer's frame, at the exercise's pose";
    const std::vector<std::string> sources = {answerSources, TEAPOT_SOURCE_DIR};
    if (!check) {
        std::filesystem::create_directories(std::filesystem::path(dataPath).parent_path());
        if (!writeFramePage(recording, rows, sources, title, dataPath, &error)) {
            std::cerr << "answer page: " << error << "\n";
            return 1;
        }
        std::cout << dataPath << ": exercise " << exercise->number << "'s answer, " << rows.size() << " calls, "
                  << std::filesystem::file_size(dataPath) / 1024 << " KiB\n";
        return 0;
    }
    const std::string committed = readFile(dataPath);
    if (committed.empty()) {
        std::cerr << "answer page: " << dataPath << " is missing: make exercise-pictures makes it\n";
        return 1;
    }
    // The pictures are made, and compared, only where the same renderer, toolkit and apitrace
    // drew the committed ones.
    const std::string freshPath = folder + "/frame-data.js";
    bool wholly = false;
    if (!writeFramePage(recording, rows, sources, title, freshPath, &error, false)) {
        std::cerr << "answer page: " << error << "\n";
        return 1;
    }
    pageDifference(committed, readFile(freshPath), &wholly);
    if (wholly && !writeFramePage(recording, rows, sources, title, freshPath, &error)) {
        std::cerr << "answer page: " << error << "\n";
        return 1;
    }
    const std::string difference = pageDifference(committed, readFile(freshPath), &wholly);
    if (!difference.empty()) {
        std::cerr << "STALE: " << dataPath << " is not what exercise " << exercise->number
                  << "'s answer draws now: " << difference
                  << "\nIf the change is meant, run `make exercise-pictures` (fresh data: " << freshPath << ")\n";
        return 1;
    }
    const bool sourced = pageSummaryOf(readFile(freshPath)).sourced;
    std::filesystem::remove_all(folder);
    std::cout << dataPath << " is what exercise " << exercise->number << "'s answer draws"
              << (wholly ? ", byte for byte\n"
                  : sourced
                      ? " (drawn here by another renderer or toolkit: its calls and the buffers' size compared)\n"
                      : " (drawn here by another renderer or toolkit, and recorded by an apitrace that names no source "
                        "line: its calls, without where they were made, and the buffers' size compared)\n");
    return 0;
}
