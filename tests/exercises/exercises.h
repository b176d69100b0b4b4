// SPDX-License-Identifier: MIT
// The exercises of docs/exercises.md as the checker knows them: how to bring the program to
// each exercise's pose, and what makes an answer right, asked of what the window shows.
#pragma once

#include <string>
#include <vector>

#include "image.h"

// How far the check turns the teapot for its second look: a left drag this many pixels to the
// right, as many degrees about the teapot's own vertical axis.
constexpr int turnPixels = 40;

// The window's size for the check's last look, at the turned pose: larger, of the same shape,
// so that what the exercise places in window terms (the porthole, the star) grows with it.
constexpr int resizedWidth = 480, resizedHeight = 360;

// One pose of the program as the checker saw it.
struct View {
    Image lit;      // the lit frame (before SPACE)
    Image frame;    // the exercise's drawing (after SPACE)
    Image surfaces; // where the exercise asks: how many of the lit teapot's surfaces lie under
                    // each pixel, as a grey level (red channel) a pixel
    // And, with the surfaces, the lit frame's window depths (0 to 1, rows from the top) and the
    // matrix that takes the teapot's own space into the eye's (column by column, as OpenGL's).
    std::vector<double> depth;
    std::vector<double> modelview;
    // The exercise's frame as it left the stencil buffer just before its swap: a value a pixel,
    // rows from the top; the stencil and culling state each of its drawing calls met, and its
    // clears (the trace library's lines: "draw stencil=1 func=0x207 ..." and "clear mask=...");
    // and the GL state it left behind ("name value" lines).
    std::vector<int> stencil;
    std::string calls;
    std::string leftState;
};

// What the checker saw of a program: the exercise's pose, the same turned, the exercise's
// drawing at the pose with the stencil test held off and with every stencil test failing, what
// it printed, and what drew it.
struct Seen {
    View start;
    View turned;
    View resized; // the turned pose again, once the window is resizedWidth x resizedHeight
    Image heldOff;
    Image failing;            // the same, with every stencil test but GL_ALWAYS failing
    std::string litLeftState; // the GL state the lit frame at the start pose left behind
    std::string output;       // standard output
    std::string drawnWith;    // the renderer and toolkit, a line each
    int stencilBits = -1;     // the window's stencil bit-planes, as OpenGL reports them to the check
};

// The findings about one picture: a sentence for each check made and for each that failed, and
// the pixels the failed checks count (a byte a pixel, 1 where one counts it), which the checker
// shows in red.
struct Verdict {
    bool solved = true;
    std::vector<std::string> missing;
    std::vector<std::string> checked;
    std::vector<unsigned char> wrong;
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
    // True where the check needs to know how many of the teapot's surfaces lie under each pixel.
    bool needsSurfaces;
    // True where the stencil test must decide the picture, so that holding it off must change
    // it; false for the exercise that takes the stencil buffer away, where the window's own
    // stencil bit-planes are checked instead.
    bool stencilDecides;
    // Judges one pose (seen.start or seen.turned); `expected` is the exercise's expected picture
    // at the start pose, or null.
    void (*judge)(const Seen& seen, const View& view, const Image* expected, Verdict* verdict);
};

const std::vector<Exercise>& exercises();

// What a frame (seen.start or seen.turned) leaves and the calls it made: the GL state at its swap
// must be the lit frame's, its clear must clear every bit-plane of the stencil, and at the start
// pose the calls must show the operation or write mask the exercise teaches.
void judgeWhatTheFrameLeaves(const Exercise& exercise, const Seen& seen, const View& view, Verdict* verdict);
const Exercise* exerciseNumbered(int number);

// The channel tolerance the pictures' check allows; two colours within it are the same.
bool sameColour(Rgb a, Rgb b);
// How many differing pixels a frame that matches its expected picture may still have: the
// share the pictures' check allows.
int allowedDifference(const Image& picture);
// The pixels where two pictures of the same size differ by more than the pictures' check allows
// a channel to (a byte a pixel, 1 where they differ), and how many there are.
int differingPixels(const Image& a, const Image& b, std::vector<unsigned char>* where);
