// SPDX-License-Identifier: MIT
// The toolkit calls the program makes in a test process, seen on their way (the test binary
// links with --wrap for them): the display modes it asks for, and a hook after each teapot
// drawn, where a test can change what the next pass meets.
#pragma once

#include <functional>
#include <vector>

// Every display mode asked for with glutInitDisplayMode, in order: the program's own first.
const std::vector<unsigned int>& displayModesAsked();

// Called after each teapot the program draws, with its number in the frame (0 for the first,
// counted from the frame's clear); none when empty. The test that sets it clears it.
void afterEachTeapot(std::function<void(int teapot)> hook);
