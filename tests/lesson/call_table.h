// SPDX-License-Identifier: MIT
// The lesson's table of one stencil-fill frame, call by call: made from what apitrace recorded
// of the real binary, each call of the program's own in order with what it changes in the
// colour, depth and stencil buffers, the toolkit's and GLU's calls on its behalf folded.
#pragma once

#include <map>
#include <string>
#include <vector>

// A call of the trace: its number in the trace, as `apitrace dump` shows it (arguments
// unnamed), and where the program made it ("src/render/frame.cpp:63", "" when not known).
struct TracedCall {
    long long number = 0;
    std::string text;
    std::string source;
};

struct FrameRecording {
    std::vector<TracedCall> calls; // one stencil-fill frame
    long long before = 0;          // the last call before the frame
    std::string toolkit;           // "freeglut 3.4.0"
    int stencilBits = -1;          // the window's stencil bit-planes (-1: not known)
    std::string apitrace;          // apitrace's version, as its package names it
    std::string trace;             // the trace file
};

// The frame's calls from the text `apitrace dump --arg-names=no --call-nos=yes` printed of a
// trace taken with the marker library (tests/lesson/marker_shim.cpp) and backtraces of the GL
// calls (APITRACE_BACKTRACE): the first frame that uses the stencil test. False, saying why,
// when the trace holds none.
bool stencilFrameFrom(const std::string& dump, FrameRecording* recording, std::string* error);

// What the lesson says of a call: what it does, and what it changes in each buffer ("" for
// nothing).
struct Explanation {
    std::string pass; // the heading of the frame's pass that this call opens, "" for none
    std::string what;
    std::string colour, depth, stencil;
};
// The lesson's explanations by call, each call's in the order of its occurrences in the frame:
// the same call can mean another thing the second time (the second teapot is the fill pass).
using Explanations = std::map<std::string, std::vector<Explanation>>;
// Read off the text of docs/stencil-calls.txt: a block a call, "call:", "pass:", "what:", "colour:",
// "depth:" and "stencil:" lines, blocks apart by a blank line, "#" lines for comments.
Explanations explanationsFrom(const std::string& text);

struct CallRow : Explanation {
    std::string call;             // what the program calls, as apitrace shows it
    std::string madeBy;           // who carries out a call the program hands on: "toolkit" or "GLU"
    std::string madeOf;           // and what it made of it
    long long first = 0;          // the trace's first call of the row (the toolkit's mark before its calls)
    long long last = 0;           // the trace's call after which the buffers stand as the row leaves them
    std::vector<TracedCall> made; // the GL calls the toolkit or GLU made for it
    std::string source;           // where the program made the call
    bool draws = false;           // whether it may write a buffer (else it sets state alone)
};

// Whether a call, by its name, sets state alone and writes no buffer.
bool callWritesNoBuffer(const std::string& call);

// The rows of the table; a call the lesson has no explanation for gets empty ones.
std::vector<CallRow> callRows(const FrameRecording& recording, const Explanations& explanations);

// The table as Markdown, with a line above it naming what recorded it.
std::string callTable(const FrameRecording& recording, const Explanations& explanations);

// The rows of a table callTable wrote that the program itself stands for: each row's call and
// its explanation, without what the toolkit made of it; and the line above the table, which
// names the apitrace and the toolkit that recorded it.
struct ProgramRows {
    std::string recordedWith;
    std::vector<std::string> rows;
};
ProgramRows programRowsOf(const std::string& table);

// The lines of `text` between the marker lines that open and close the call table in the
// lesson; false when the markers are missing.
bool tableSection(const std::string& text, std::string* section, std::size_t* begin = nullptr,
                  std::size_t* end = nullptr);
