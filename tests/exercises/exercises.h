// SPDX-License-Identifier: MIT
// The exercises of docs/exercises.md as the checker knows them: how to bring the program to
// each exercise's pose, and what makes an answer right, asked of what the window shows.
#pragma once

#include <string>
#include <vector>

#include "image.h"

// What the checker saw of a program: the lit frame at the exercise's pose, the frame once SPACE
// has switched to the exercise's drawing, what it printed, and what drew it.
struct Seen {
    Image lit;
    Image frame;
    std::string output;    // standard output
    std::string drawnWith; // the renderer and toolkit, a line each
};

struct Verdict {
    bool solved = true;
    std::vector<std::string> missing; // what is wrong, a sentence each
    std::vector<std::string> checked; // what was checked, a sentence each
};

struct Exercise {
    int number;
    const char* title;
    const char* where; // the file and function the work goes in
    int leftDragDown;  // pixels of left drag before SPACE (0 for none)
    int rightDragDown; // pixels of right drag before SPACE
    // True where one picture is right: then, drawn by the same renderer and toolkit, the frame
    // must also match the expected picture.
    bool onePicture;
    void (*judge)(const Seen& seen, const Image* expected, Verdict* verdict);
};

const std::vector<Exercise>& exercises();
const Exercise* exerciseNumbered(int number);

// Pixels where two frames differ by more than the pictures' check allows a channel to, and a
// picture of where: those pixels red over a faded copy of `seen`.
int differingFromExpected(const Image& seen, const Image& expected, Image* difference, Box* where);
// How many differing pixels a frame that matches its expected picture may still have: the
// share the pictures' check allows.
int allowedDifference(const Image& picture);
