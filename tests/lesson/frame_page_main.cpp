// SPDX-License-Identifier: MIT
// An exercise's reference answer as a frame page's data (docs/exercises/answers/frames/): one
// frame of the answer's program at the exercise's pose, recorded and replayed as the lesson's
// frame is; with --check, whether the data there is still what the answer draws; with --yours
// (make frame), a student's own program's frame, the page's files copied beside its data.
//   teapot_frame_page NUMBER ANSWER_BINARY ANSWER_SOURCES DATA.js WORK_FOLDER [--check | --yours]
// ANSWER_SOURCES is the folder of the answer's patched copies (or the student's tree), whose
// lines the page shows before the sources' own.
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <regex>
#include <system_error>
#include <utility>

#include "call_table.h"
#include "exercises.h"
#include "frame_page.h"
#include "process.h"
#include "record.h"

namespace {

// The handout's words for an answer's calls: in the exercise's own section of docs/exercises.md,
// the first sentence that names a row's function in backquotes (`gluDisk`), else the first that
// names one of its constants (`GL_TRIANGLE_FAN`); rows the handout says nothing of keep none.
void explainFromHandout(std::vector<CallRow>* rows, const std::string& handout, int number) noexcept
try {
    const std::string heading = "\n## " + std::to_string(number) + ". ";
    const std::size_t from = handout.find(heading);
    if (from == std::string::npos) {
        return;
    }
    const std::size_t to = handout.find("\n## ", from + heading.size());
    std::string section =
        handout.substr(from + heading.size(), to == std::string::npos ? to : to - from - heading.size());
    section = std::regex_replace(section, std::regex("!\\[[^\\]]*\\]\\([^)]*\\)"), "");
    section = std::regex_replace(section, std::regex("\\*\\*[A-Z][a-z]+\\.\\*\\*"), "");
    section = std::regex_replace(section, std::regex("\\s+"), " ");
    std::vector<std::string> sentences;
    const std::regex sentence("[^.?!]*(?:\\.[0-9][^.?!]*)*[.?!]");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), sentence); it != std::sregex_iterator(); ++it) {
        const std::string text = std::regex_replace(it->str(), std::regex("^ +"), "");
        if (!text.empty()) {
            sentences.push_back(text);
        }
    }
    const auto naming = [&](const std::string& name) -> std::string {
        for (const std::string& text : sentences) {
            if (text.find("`" + name + "`") != std::string::npos || text.find("`" + name + "(") != std::string::npos) {
                return text;
            }
        }
        return "";
    };
    const std::regex constant("GL_[A-Z0-9_]+");
    for (CallRow& row : *rows) {
        std::string said = naming(row.call.substr(0, row.call.find('(')));
        for (auto it = std::sregex_iterator(row.call.begin(), row.call.end(), constant);
             said.empty() && it != std::sregex_iterator(); ++it) {
            if (it->str() != "GL_TRUE" && it->str() != "GL_FALSE") {
                said = naming(it->str());
            }
        }
        if (!said.empty()) {
            row.what = "The handout: " + said;
        }
    }
} catch (const std::exception&) {
    // The expressions above are fixed and well-formed; memory running out leaves the rows as they are.
}

// A path as a file: URL, each byte outside the unreserved ones and "/" percent-encoded.
std::string fileUrl(const std::string& path)
{
    std::string url = "file://";
    std::error_code failed;
    for (const char c : std::filesystem::absolute(path, failed).lexically_normal().string()) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            char escaped[4];
            static_cast<void>(std::snprintf(escaped, sizeof escaped, "%%%02X", u));
            url += escaped;
        }
    }
    return url;
}

// The frame page's own files beside a student's data, its links to the lesson and to the index
// of frames pointing into the tree it came from.
bool copyPage(const std::string& folder, std::string* error)
{
    const std::string docs = std::string(TEAPOT_SOURCE_DIR) + "/docs";
    for (const char* name : {"index.html", "page.js", "page.css"}) {
        std::string text = readFile(docs + "/frame/" + name);
        if (text.empty()) {
            *error = "the frame page's " + std::string(name) + " is not in " + docs + "/frame";
            return false;
        }
        for (const auto& [link, target] : {std::pair<std::string, std::string>{"href=\"../stencil.md\"", "/stencil.md"},
                                           {"href=\"frames.html\"", "/frame/frames.html"}}) {
            for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + 1)) {
                text.replace(at, link.size(), "href=\"" + fileUrl(docs + target) + "\"");
            }
        }
        if (!replaceFile(folder + "/" + name, text)) {
            *error = "cannot write " + folder + "/" + name;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 7 && std::string(argv[6]) == "--check";
    const bool yours = argc == 7 && std::string(argv[6]) == "--yours";
    const Exercise* exercise = argc == 6 || check || yours ? exerciseNumbered(std::atoi(argv[1])) : nullptr;
    if (exercise == nullptr) {
        std::cerr << "usage: " << argv[0]
                  << " NUMBER ANSWER_BINARY ANSWER_SOURCES DATA.js WORK_FOLDER [--check | --yours]\n";
        return 2;
    }
    const std::string binary = argv[2], answerSources = argv[3], dataPath = argv[4], folder = argv[5];
    FrameRecording recording;
    std::string error;
    if (!recordStencilFrame(binary, TEAPOT_MARKER_SHIM, folder, &recording, &error, {},
                            Pose{exercise->leftDragDown, exercise->rightDragDown})) {
        std::cerr << (yours ? "your frame's page: " : "answer page: ") << error << "\n";
        return 1;
    }
    // The lesson's words are for the program's own frame: matched by call and occurrence in an
    // answer's frame they would say what another call does there (the answer's first
    // glDisable(GL_LIGHTING) is not the text's), so the answer's rows carry the handout's words
    // where it names their call, and the page sends the reader to the handout for the others.
    std::vector<CallRow> rows = callRows(recording, Explanations{});
    explainFromHandout(&rows, readFile(std::string(TEAPOT_SOURCE_DIR) + "/docs/exercises.md"), exercise->number);
    const std::string title = "Exercise " + std::to_string(exercise->number) + ", " + exercise->title +
                              (yours ? ": your program's frame, at the exercise's pose"
                                     : ": the reference answer's frame, at the exercise's pose");
    const std::vector<std::string> sources = {answerSources, TEAPOT_SOURCE_DIR};
    if (!check) {
        std::filesystem::create_directories(std::filesystem::path(dataPath).parent_path());
        if (!writeFramePage(recording, rows, sources, title, dataPath, &error)) {
            std::cerr << "answer page: " << error << "\n";
            return 1;
        }
        if (yours) {
            const std::string page = std::filesystem::path(dataPath).parent_path().string();
            if (!copyPage(page, &error)) {
                std::cerr << "your frame's page: " << error << "\n";
                return 1;
            }
            std::cout << "Your frame at exercise " << exercise->number << "'s pose, " << rows.size()
                      << " calls, call by call with its buffers, its state and each pixel's history: open\n  "
                      << fileUrl(page + "/index.html")
                      << "\nin a browser (it opens from the disk). Its trace, whose call numbers the page shows, for "
                         "apitrace dump or qapitrace: "
                      << folder << "/stencil-frame.trace\n";
            return 0;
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
