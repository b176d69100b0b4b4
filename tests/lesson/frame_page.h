// SPDX-License-Identifier: MIT
// The frame page's data (docs/frame/): one recorded stencil-fill frame, call by call, with the
// colour, depth and stencil buffers as they stand after each call, read from the real program's
// GL state by replaying its trace (glretrace's state dumps), as one JavaScript file the page
// loads from the disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "call_table.h"

// The three buffers of a window at one call: the colour as RGB, the depth as the 24-bit
// integers of the depth buffer, the stencil values, each row by row from the top.
struct Buffers {
    int width = 0, height = 0;
    std::vector<std::uint8_t> colour;  // three bytes a pixel
    std::vector<std::uint32_t> depth;  // 0 to 2^24 - 1: window depth 0 to 1
    std::vector<std::uint8_t> stencil; // a byte a pixel
    // The GL state in force there that the page shows, by name, each value as the dump wrote it
    // (JSON: "GL_EQUAL", 1, ["GL_TRUE", ...]).
    std::vector<std::pair<std::string, std::string>> state;
};

// What drew the recording: as the replay's GL names it.
struct Drawer {
    std::string renderer; // "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string version;  // "4.5 (Compatibility Profile) Mesa 22.3.6"
};

// Replays the recording's trace on a private X server up to each row's last call (rows that set
// state alone keep the buffers of the row before, and so says the page), and writes the page's
// data as JavaScript, assigning teapotFrame. `title` names the frame for the page; each row's
// line of code is read from the first of `sourceFolders` that holds its file. Without
// `withPictures`, only the buffers before the frame are read (for what drew them and their size),
// and the rows name no pictures: enough to compare the calls. False, saying why, when a replay
// or a read fails.
bool writeFramePage(const FrameRecording& recording, const std::vector<CallRow>& rows,
                    const std::vector<std::string>& sourceFolders, const std::string& title,
                    const std::string& pagePath, std::string* error, bool withPictures = true);

// What a page data file says of itself, for the staleness check: its drawer, toolkit and apitrace
// line, the program's own calls and what is said of them, one a line, where in the program each
// was made, and the buffers' size.
struct PageSummary {
    std::string drawnWith;
    std::vector<std::string> calls;
    std::vector<std::string> sources;
    bool sourced = false; // whether any row names its source line
    std::string size;
};
PageSummary pageSummaryOf(const std::string& page);

// Whether a page's data is still what `fresh` (written by writeFramePage from a new recording)
// says: "" when it is, else the first difference. Byte for byte where both were drawn by the
// same renderer, toolkit and apitrace; elsewhere only the program's calls, what is said of them,
// where they were made (when the fresh recording names that at all: an apitrace may record no
// backtraces) and the buffers' size, and *wholly is set false.
std::string pageDifference(const std::string& committed, const std::string& fresh, bool* wholly);
