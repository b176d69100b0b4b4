// SPDX-License-Identifier: MIT
// The lesson's table of one stencil-fill frame, call by call: made from what apitrace recorded
// of the real binary, each call of the program's own in order with what it changes in the
// colour, depth and stencil buffers (in the words of docs/stencil-calls.txt), the toolkit's and
// GLU's calls on its behalf folded.
#include "call_table.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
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

// Whether a call, by its name, sets state alone and writes no buffer (OpenGL 1.1's and GLU's that
// this program and the exercises' answers make, and those the toolkit makes for them): every
// other call may write one, the drawing and clearing calls and any call not known here.
bool writesNoBuffer(const std::string& call)
{
    static const char* const stateOnly[] = {"glEnable",
                                            "glDisable",
                                            "glIsEnabled",
                                            "glColorMask",
                                            "glDepthMask",
                                            "glStencilMask",
                                            "glStencilFunc",
                                            "glStencilOp",
                                            "glDepthFunc",
                                            "glBlendFunc",
                                            "glAlphaFunc",
                                            "glColor3f",
                                            "glColor3fv",
                                            "glColor4f",
                                            "glColor4fv",
                                            "glColor3ub",
                                            "glColor3ubv",
                                            "glNormal3f",
                                            "glNormal3fv",
                                            "glMaterialf",
                                            "glMaterialfv",
                                            "glLightfv",
                                            "glLightModelfv",
                                            "glColorMaterial",
                                            "glMatrixMode",
                                            "glPushMatrix",
                                            "glPopMatrix",
                                            "glLoadIdentity",
                                            "glTranslatef",
                                            "glRotatef",
                                            "glScalef",
                                            "glLoadMatrixf",
                                            "glMultMatrixf",
                                            "glOrtho",
                                            "glFrustum",
                                            "glPushAttrib",
                                            "glPopAttrib",
                                            "glPushClientAttrib",
                                            "glPopClientAttrib",
                                            "glPixelStorei",
                                            "glRasterPos2i",
                                            "glRasterPos3f",
                                            "glViewport",
                                            "glClearColor",
                                            "glClearDepth",
                                            "glClearStencil",
                                            "glCullFace",
                                            "glFrontFace",
                                            "glPolygonMode",
                                            "glLineWidth",
                                            "glPointSize",
                                            "glShadeModel",
                                            "glHint",
                                            "glGetIntegerv",
                                            "glGetBooleanv",
                                            "glGetFloatv",
                                            "glFlush",
                                            "glFinish",
                                            "glVertexPointer",
                                            "glNormalPointer",
                                            "glTexCoordPointer",
                                            "glEnableClientState",
                                            "glDisableClientState",
                                            "gluOrtho2D",
                                            "gluPerspective",
                                            "gluLookAt",
                                            "gluNewQuadric",
                                            "gluDeleteQuadric",
                                            "glStringMarkerGREMEDY"};
    const std::string name = call.substr(0, call.find('('));
    return std::find(std::begin(stateOnly), std::end(stateOnly), name) != std::end(stateOnly);
}

// The program's own source line in one line of a backtrace, "src/render/frame.cpp:63", or ""
// for a frame elsewhere (the toolkit, GL, a preloaded library, the tests): apitrace writes
// "/path/teapot-stencil: draw2()+0x3b3d: ./src/render/frame.cpp:63", or the file's whole path
// where it was compiled by one, as an exercise answer's patched copy is. The program's sources
// are those under the path's last src folder.
std::string programSourceOf(const std::string& frame)
{
    const std::size_t file = frame.rfind(": ");
    const std::string where = file == std::string::npos ? "" : frame.substr(file + 2);
    std::size_t source = where.rfind("/src/");
    source = source != std::string::npos ? source + 1 : where.rfind("src/", 0);
    if (source == std::string::npos || where.find("tests/", source) != std::string::npos ||
        where.find(':', source) == std::string::npos) {
        return "";
    }
    return where.substr(source);
}

// A call as apitrace shows it, without the note it adds to a call it could not record whole.
std::string withoutNote(std::string line)
{
    const std::size_t note = line.find(" // ");
    if (note != std::string::npos) {
        line.erase(note);
    }
    return line;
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

bool callWritesNoBuffer(const std::string& call) { return writesNoBuffer(call); }

bool stencilFrameFrom(const std::string& dump, FrameRecording* recording, std::string* error)
{
    std::istringstream lines(dump);
    std::vector<TracedCall> frame;
    bool inFrame = false, inBacktrace = false;
    long long lastBefore = 0; // the last call before the frame being read
    long long previous = 0;
    for (std::string line; std::getline(lines, line);) {
        // "123 glEnable(GL_STENCIL_TEST)": a call and its number; "Backtrace:" and the lines
        // after it: where the program made the call before.
        char* end = nullptr;
        const long long number = std::strtoll(line.c_str(), &end, 10);
        const bool call = end != line.c_str() && *end == ' ';
        if (!call) {
            if (startsWith(line, "Backtrace:")) {
                inBacktrace = true;
            } else if (inBacktrace && inFrame && !frame.empty() && frame.back().source.empty()) {
                frame.back().source = programSourceOf(line);
            }
            continue;
        }
        inBacktrace = false;
        const std::string text = withoutNote(line.substr(static_cast<std::size_t>(end - line.c_str()) + 1));
        if (startsWith(text, markerCall)) {
            const std::string marked = markerText(text);
            if (startsWith(marked, "toolkit ")) {
                recording->toolkit = marked.substr(8);
            } else if (startsWith(marked, "stencil bits ")) {
                recording->stencilBits = std::atoi(marked.c_str() + 13);
            } else if (marked == "begin displayCB") {
                frame.clear();
                inFrame = true;
                lastBefore = previous;
            } else if (marked == "end displayCB") {
                inFrame = false;
                for (const TracedCall& made : frame) {
                    if (startsWith(made.text, "glStencilFunc(")) {
                        recording->calls = frame;
                        recording->before = lastBefore;
                        return true;
                    }
                }
            } else if (inFrame) {
                frame.push_back(TracedCall{number, text, ""});
            }
        } else if (inFrame) {
            frame.push_back(TracedCall{number, text, ""});
        }
        previous = number;
    }
    *error = "the trace holds no frame that uses the stencil test (was SPACE pressed?)";
    return false;
}

Explanations explanationsFrom(const std::string& text)
{
    Explanations explanations;
    std::string call;
    Explanation explained;
    const auto endBlock = [&] {
        if (!call.empty()) {
            explanations[call].push_back(explained);
        }
        call.clear();
        explained = Explanation{};
    };
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (startsWith(line, "#")) {
            continue;
        }
        if (line.empty()) {
            endBlock();
            continue;
        }
        const std::size_t colon = line.find(": ");
        const std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (key == "call") {
            endBlock();
            call = value;
        } else if (key == "pass") {
            explained.pass = value;
        } else if (key == "what") {
            explained.what = value;
        } else if (key == "colour") {
            explained.colour = value;
        } else if (key == "depth") {
            explained.depth = value;
        } else if (key == "stencil") {
            explained.stencil = value;
        }
    }
    endBlock();
    return explanations;
}

std::vector<CallRow> callRows(const FrameRecording& recording, const Explanations& explanations)
{
    std::vector<CallRow> rows;
    std::map<std::string, std::size_t> occurrences;
    std::string glyphs;              // the characters of the glyph calls in a row so far
    std::vector<std::string> by;     // the calls made on behalf of the call being read
    std::vector<TracedCall> byCalls; // and with their numbers
    long long openedFrom = 0;        // the mark before them
    std::string opened;              // the call whose toolkit calls are being read, "" for none
    std::string openedBy;            // who carries it out: "toolkit" or "GLU"
    std::string openedAt;            // where the program made it
    bool foldDraws = false;          // whether a call it made may write a buffer
    // The glyphs' row: where its first glyph was asked for, its last glyph's end.
    std::string glyphsAt;
    long long glyphsFrom = 0, glyphsEnd = 0;
    std::vector<TracedCall> glyphsMade;
    const auto addRow = [&](const std::string& call, const std::string& madeBy, const std::string& madeOf,
                            long long first, long long last, const std::string& source, bool draws,
                            const std::vector<TracedCall>& made) {
        CallRow row;
        row.call = call;
        row.madeBy = madeBy;
        row.madeOf = madeOf;
        row.first = first;
        row.last = last;
        row.made = made;
        row.source = source;
        row.draws = draws;
        const auto known = explanations.find(call);
        const std::size_t occurrence = occurrences[call]++;
        if (known != explanations.end() && occurrence < known->second.size()) {
            const Explanation& explained = known->second[occurrence];
            row.pass = explained.pass;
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
            addRow("glutBitmapCharacter(font, c) for each character of `" + glyphs + "`", "toolkit",
                   summaryOf(glyphCalls), glyphsFrom, glyphsEnd, glyphsAt, true, glyphsMade);
            glyphs.clear();
            glyphCalls.clear();
            glyphsMade.clear();
        }
    };
    for (const TracedCall& traced : recording.calls) {
        const std::string& line = traced.text;
        if (startsWith(line, markerCall)) {
            const std::string text = markerText(line);
            // "begin toolkit glutSolidTeapot(1)": who carries the call out, then the call.
            if (startsWith(text, "begin ")) {
                const std::size_t space = text.find(' ', 6);
                openedBy = text.substr(6, space - 6);
                opened = space == std::string::npos ? "" : text.substr(space + 1);
                openedAt = traced.source;
                openedFrom = traced.number;
                foldDraws = false;
                by.clear();
                byCalls.clear();
                // The swap's row shows the buffers as they go on the screen: a swap leaves the
                // back buffer undefined.
                if (opened == "glutSwapBuffers()") {
                    endGlyphs();
                    addRow(opened, openedBy, "", traced.number, traced.number, openedAt, false, {});
                }
            } else if (startsWith(text, "end ") && text.substr(4) == opened) {
                if (opened == "glutSwapBuffers()") {
                    rows.back().madeOf = summaryOf(by);
                    rows.back().made = byCalls;
                } else if (startsWith(opened, "glutBitmapCharacter(")) {
                    glyphsAt = glyphs.empty() ? openedAt : glyphsAt;
                    glyphsFrom = glyphs.empty() ? openedFrom : glyphsFrom;
                    glyphsMade.insert(glyphsMade.end(), byCalls.begin(), byCalls.end());
                    glyphs += static_cast<char>(std::stoi(opened.substr(20)));
                    glyphCalls.insert(glyphCalls.end(), by.begin(), by.end());
                    glyphsEnd = traced.number;
                } else {
                    endGlyphs();
                    addRow(opened, openedBy, summaryOf(by), openedFrom, traced.number, openedAt, foldDraws, byCalls);
                }
                opened.clear();
            }
        } else if (!opened.empty()) {
            by.push_back(line);
            byCalls.push_back(traced);
            foldDraws = foldDraws || !writesNoBuffer(line);
        } else {
            endGlyphs();
            addRow(line, "", "", traced.number, traced.number, traced.source, !writesNoBuffer(line), {});
        }
    }
    endGlyphs();
    return rows;
}

std::string callTable(const FrameRecording& recording, const Explanations& explanations)
{
    std::ostringstream table;
    table << tableOpens << " made by `make lesson` from the real binary; do not edit by hand -->\n"
          << "Recorded with apitrace " << (recording.apitrace.empty() ? "" : recording.apitrace + " ")
          << "from the real binary on " << recording.toolkit
          << ": one frame in stencil-fill mode, at the start pose.\n\n"
          << "| # | call | what it does | colour buffer | depth buffer | stencil buffer |\n"
          << "|---|---|---|---|---|---|\n";
    int number = 0;
    for (const CallRow& row : callRows(recording, explanations)) {
        const bool glyphRow = startsWith(row.call, "glutBitmapCharacter(font, c)");
        std::string call = glyphRow ? "`glutBitmapCharacter(font, c)`" + row.call.substr(28) : "`" + row.call + "`";
        if (!row.madeOf.empty()) {
            call += std::string("<br>*") + (row.madeBy == "GLU" ? "GLU's " : "the toolkit's ") + row.madeOf + "*";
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
