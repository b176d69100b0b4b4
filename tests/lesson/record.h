// SPDX-License-Identifier: MIT
// One stencil-fill frame of the real binary, recorded by apitrace on a private Xvfb: the program
// started as a user would, SPACE pressed by real X input, the trace dumped.
#pragma once

#include <string>
#include <vector>

#include "call_table.h"

// Where the teapot is when SPACE is pressed: the start pose, or the pose an exercise asks for,
// reached by drags down from the middle of the window with the left (turn) and the right
// (nearer) button.
struct Pose {
    int leftDragDown = 0;
    int rightDragDown = 0;
};

// Records the binary with the marker library preloaded (and `environment`'s NAME=value entries
// set), keeping the trace and its dump in `folder`. False, saying why, when any step fails, the
// program's own end included: it must exit with status 0 when ESC is pressed.
bool recordStencilFrame(const std::string& binary, const std::string& markerShim, const std::string& folder,
                        FrameRecording* recording, std::string* error, const std::vector<std::string>& environment = {},
                        const Pose& pose = {});
