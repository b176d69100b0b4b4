// SPDX-License-Identifier: MIT
// The lesson's table of one stencil-fill frame, call by call: made from what apitrace recorded
// of the real binary, each call of the program's own in order with what it changes in the
// colour, depth and stencil buffers, the toolkit's and GLU's calls on its behalf folded.
#include "call_table.h"

#include <map>
#include <sstream>

namespace {

constexpr const char* markerCall = "glStringMarkerGREMEDY(";
constexpr const char* tableOpens = "<!-- call table:";
constexpr const char* tableCloses = "<!-- end of call table -->";

// The text of a marker line: glStringMarkerGREMEDY(15, "begin displayCB") gives begin displayCB.
std::string markerText(const std::string& line)
{
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    return open == std::string::npos || close <= open ? "" : line.substr(open + 1, close - open - 1);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A call as apitrace shows it, without the note it adds to a call it could not record whole.
std::string withoutNote(std::string line)
{
    const std::size_t note = line.find(" // ");
    if (note != std::string::npos) {
        line.erase(note);
    }
    return line;
}

// What the explanations below say of each call the program makes in a stencil-fill frame at the
// start pose, in the order of its occurrences in the frame: the same call can mean another thing
// the second time (the second teapot is the fill pass).
struct Explanation {
    const char* what;
    const char* colour;
    const char* depth;
    const char* stencil;
};

const std::map<std::string, std::vector<Explanation>>& explanations()
{
    static const std::map<std::string, std::vector<Explanation>> table = {
        {"glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
         {{"`displayCB` clears all three buffers to the values `initGL` set", "white everywhere",
           "1 (the far plane) everywhere", "0 everywhere"}}},
        {"glPushMatrix()",
         {{"keeps the camera view `initGL` loaded, for the end of the frame", "", "", ""},
          {"`showInfo` keeps the teapot's transform", "", "", ""},
          {"keeps the 3-D perspective that `reshapeCB` set", "", "", ""}}},
        {"glTranslatef(0, 0, 0)", {{"moves the teapot `cameraDistance` along z (0 until a right drag)", "", "", ""}}},
        {"glRotatef(0, 1, 0, 0)", {{"turns it `cameraAngleX` degrees about x (0 until a left drag)", "", "", ""}}},
        {"glRotatef(0, 0, 1, 0)", {{"turns it `cameraAngleY` degrees about y", "", "", ""}}},
        {"glEnable(GL_STENCIL_TEST)",
         {{"`draw2`: from here on every fragment meets the stencil test, before the depth test", "", "", ""}}},
        {"glDisable(GL_LIGHTING)",
         {{"no lighting for either pass: the mark writes no colour, and the fill is to be flat", "", "", ""},
          {"`drawString`: the text is drawn unlit, in exactly its colour", "", "", ""},
          {"the same for the second line", "", "", ""}}},
        {"glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)",
         {{"colour writes off: the mark pass can change only the depth and stencil buffers", "", "", ""}}},
        {"glStencilFunc(GL_ALWAYS, 1, 1)",
         {{"the stencil test passes every fragment; 1 is the reference value that `GL_REPLACE` writes", "", "", ""}}},
        {"glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE)",
         {{"a fragment that passes the depth test too writes the reference, 1; one that fails it changes "
           "nothing",
           "", "", ""}}},
        {"glutSolidTeapot(1)",
         {{"**the mark pass**: the teapot, drawn into the depth and stencil buffers only", "still white",
           "the depth of the teapot's nearest surface where it is", "1 wherever the teapot is"},
          {"**the fill pass**: the same teapot at the same depths, which pass the `GL_LEQUAL` depth test",
           "black wherever the stencil holds 1: the silhouette", "the same depths again", "unchanged (`GL_KEEP`)"}}},
        {"glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)",
         {{"colour writes on again, for the fill pass", "", "", ""}}},
        {"glStencilFunc(GL_EQUAL, 1, 1)",
         {{"only a fragment whose pixel holds 1 in the stencil passes (both sides masked with 1)", "", "", ""}}},
        {"glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)",
         {{"the fill pass leaves the stencil buffer as it is, whatever the tests decide", "", "", ""}}},
        {"glColor3fv({0, 0, 0})", {{"black: with lighting off a fragment takes the current colour", "", "", ""}}},
        {"glDisable(GL_STENCIL_TEST)", {{"the stencil test is over for this frame", "", "", ""}}},
        {"glEnable(GL_LIGHTING)", {{"lighting on again, as the rest of the program expects", "", "", ""}}},
        {"glLoadIdentity()",
         {{"the text is placed without the camera or the teapot's turn", "", "", ""},
          {"the text's projection starts afresh", "", "", ""}}},
        {"glMatrixMode(GL_PROJECTION)", {{"the projection matrix, which `reshapeCB` owns", "", "", ""}}},
        {"gluOrtho2D(0, 400, 0, 300)",
         {{"a 400 × 300 space with its origin at the bottom left, whatever the window's size", "", "", ""}}},
        {"glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT)",
         {{"`drawString` keeps the current colour, the raster position and the lighting state", "", "", ""},
          {"the same for the second line", "", "", ""}}},
        {"glColor4fv({0, 0, 1, 1})",
         {{"blue, set before the raster position, which takes its colour when it is set", "", "", ""},
          {"blue again", "", "", ""}}},
        {"glRasterPos2i(1, 286)",
         {{"where the top line starts: its baseline 14 pixels below the top edge", "", "", ""}}},
        {"glutBitmapCharacter(font, c) for each character of `Stencil Buffer Bits: 8`",
         {{"the top line, a glyph a call: a bitmap at the raster position, which then moves on by its width",
           "blue glyphs at the top left, where no nearer teapot hides them",
           "0.5 (the raster position's depth) under each glyph", ""}}},
        {"glPopAttrib()",
         {{"the colour, the raster position and the lighting as they were", "", "", ""},
          {"the same for the second line", "", "", ""}}},
        {"glRasterPos2i(1, 2)",
         {{"where the bottom line starts: its baseline 2 pixels above the bottom edge", "", "", ""}}},
        {"glutBitmapCharacter(font, c) for each character of `Press SPACE key to toggle stencil fill.`",
         {{"the bottom line", "blue glyphs at the bottom left", "0.5 under each glyph", ""}}},
        {"glPopMatrix()",
         {{"the 3-D perspective again", "", "", ""},
          {"the teapot's transform again", "", "", ""},
          {"the camera view again, for the next frame", "", "", ""}}},
        {"glMatrixMode(GL_MODELVIEW)",
         {{"the modelview matrix selected again, as every other part of the program expects", "", "", ""}}},
        {"glutSwapBuffers()",
         {{"the finished frame goes on the screen; the next frame is drawn out of sight", "shown in the window", "",
           ""}}},
    };
    return table;
}

// The calls the toolkit or GLU made for one call of the program's, in a few words: how many,
// and the ones that draw or do the work.
std::string summaryOf(const std::vector<std::string>& calls)
{
    static const char* const working[] = {"glDrawElements", "glDrawArrays", "glBegin",        "glEvalMesh2", "glBitmap",
                                          "glCallList",     "glFlush",      "glXSwapBuffers", "glOrtho"};
    std::vector<std::pair<std::string, int>> seen;
    for (const std::string& call : calls) {
        const std::string name = call.substr(0, call.find('('));
        for (const char* work : working) {
            if (name != work) {
                continue;
            }
            // The first arguments say what it is; buffers and handles say nothing.
            std::string shown = call;
            if (name == "glXSwapBuffers") {
                shown = name + "(…)"; // the connection and the window, as addresses
            } else if (name != "glOrtho") {
                std::size_t comma = call.find(',');
                comma = comma == std::string::npos ? comma : call.find(',', comma + 1);
                shown = comma == std::string::npos ? call : call.substr(0, comma) + ", …)";
            }
            bool counted = false;
            for (auto& [text, count] : seen) {
                if (text.substr(0, text.find('(')) == name) {
                    ++count;
                    counted = true;
                }
            }
            if (!counted) {
                seen.emplace_back(shown, 1);
            }
        }
    }
    std::string summary = std::to_string(calls.size()) + (calls.size() == 1 ? " call" : " calls");
    for (std::size_t i = 0; i < seen.size(); ++i) {
        summary += (i == 0 ? ": " : ", ") + std::string("`") + seen[i].first + "`" +
                   (seen[i].second > 1 ? " × " + std::to_string(seen[i].second) : "");
    }
    return summary;
}

std::string cell(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return escaped.empty() ? "–" : escaped;
}

} // namespace

bool stencilFrameFrom(const std::string& dump, FrameRecording* recording, std::string* error)
{
    std::istringstream lines(dump);
    std::vector<std::string> frame;
    bool inFrame = false;
    for (std::string line; std::getline(lines, line);) {
        if (startsWith(line, markerCall)) {
            const std::string text = markerText(line);
            if (startsWith(text, "toolkit ")) {
                recording->toolkit = text.substr(8);
            } else if (text == "begin displayCB") {
                frame.clear();
                inFrame = true;
            } else if (text == "end displayCB") {
                inFrame = false;
                for (const std::string& call : frame) {
                    if (startsWith(call, "glStencilFunc(")) {
                        recording->calls = frame;
                        return true;
                    }
                }
            } else if (inFrame) {
                frame.push_back(line);
            }
        } else if (inFrame && !line.empty() && !startsWith(line, "//")) {
            frame.push_back(withoutNote(line));
        }
    }
    *error = "the trace holds no frame that uses the stencil test (was SPACE pressed?)";
    return false;
}

std::vector<CallRow> callRows(const FrameRecording& recording)
{
    std::vector<CallRow> rows;
    std::map<std::string, std::size_t> occurrences;
    std::string glyphs;          // the characters of the glyph calls in a row so far
    std::vector<std::string> by; // the calls made on behalf of the call being read
    std::string opened;          // the call whose toolkit calls are being read, "" for none
    const auto addRow = [&](const std::string& call, const std::string& madeOf) {
        CallRow row;
        row.call = call;
        row.madeOf = madeOf;
        const auto known = explanations().find(call);
        const std::size_t occurrence = occurrences[call]++;
        if (known != explanations().end() && occurrence < known->second.size()) {
            const Explanation& explained = known->second[occurrence];
            row.what = explained.what;
            row.colour = explained.colour;
            row.depth = explained.depth;
            row.stencil = explained.stencil;
        }
        rows.push_back(row);
    };
    std::vector<std::string> glyphCalls;
    const auto endGlyphs = [&] {
        if (!glyphs.empty()) {
            addRow("glutBitmapCharacter(font, c) for each character of `" + glyphs + "`", summaryOf(glyphCalls));
            glyphs.clear();
            glyphCalls.clear();
        }
    };
    for (const std::string& line : recording.calls) {
        if (startsWith(line, markerCall)) {
            const std::string text = markerText(line);
            if (startsWith(text, "begin ")) {
                opened = text.substr(6);
                by.clear();
            } else if (startsWith(text, "end ") && text.substr(4) == opened) {
                if (startsWith(opened, "glutBitmapCharacter(")) {
                    glyphs += static_cast<char>(std::stoi(opened.substr(20)));
                    glyphCalls.insert(glyphCalls.end(), by.begin(), by.end());
                } else {
                    endGlyphs();
                    addRow(opened, summaryOf(by));
                }
                opened.clear();
            }
        } else if (!opened.empty()) {
            by.push_back(line);
        } else {
            endGlyphs();
            addRow(line, "");
        }
    }
    endGlyphs();
    return rows;
}

std::string callTable(const FrameRecording& recording)
{
    std::ostringstream table;
    table << tableOpens << " made by `make lesson` from the real binary; do not edit by hand -->\n"
          << "Recorded with apitrace " << (recording.apitrace.empty() ? "" : recording.apitrace + " ")
          << "from the real binary on " << recording.toolkit
          << ": one frame in stencil-fill mode, at the start pose.\n\n"
          << "| # | call | what it does | colour buffer | depth buffer | stencil buffer |\n"
          << "|---|---|---|---|---|---|\n";
    int number = 0;
    for (const CallRow& row : callRows(recording)) {
        const bool glyphRow = startsWith(row.call, "glutBitmapCharacter(font, c)");
        std::string call = glyphRow ? "`glutBitmapCharacter(font, c)`" + row.call.substr(28) : "`" + row.call + "`";
        if (!row.madeOf.empty()) {
            call +=
                std::string("<br>*") + (startsWith(row.call, "glu") ? "GLU's " : "the toolkit's ") + row.madeOf + "*";
        }
        table << "| " << ++number << " | " << cell(call) << " | "
              << (row.what.empty() ? "**not explained in this lesson yet**" : cell(row.what)) << " | "
              << cell(row.colour) << " | " << cell(row.depth) << " | " << cell(row.stencil) << " |\n";
    }
    table << tableCloses << "\n";
    return table.str();
}

ProgramRows programRowsOf(const std::string& table)
{
    ProgramRows program;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (startsWith(line, "Recorded with apitrace")) {
            program.recordedWith = line;
        } else if (startsWith(line, "| ") && !startsWith(line, "| # |")) {
            const std::size_t folded = line.find("<br>");
            if (folded != std::string::npos) {
                line.erase(folded, line.find(" | ", folded) - folded);
            }
            program.rows.push_back(line);
        }
    }
    return program;
}

bool tableSection(const std::string& text, std::string* section, std::size_t* begin, std::size_t* end)
{
    const std::size_t opens = text.find(tableOpens);
    const std::size_t closes = text.find(tableCloses, opens == std::string::npos ? 0 : opens);
    if (opens == std::string::npos || closes == std::string::npos) {
        return false;
    }
    // The closing line's end, where it has one (a lesson may end with the marker).
    std::size_t after = closes + std::string(tableCloses).size();
    if (after < text.size() && text[after] == '\n') {
        ++after;
    }
    *section = text.substr(opens, after - opens);
    if (begin != nullptr) {
        *begin = opens;
    }
    if (end != nullptr) {
        *end = after;
    }
    return true;
}
