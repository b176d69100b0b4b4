// SPDX-License-Identifier: MIT
// make near-plane: the README's figures of what a right drag downwards does once the teapot
// meets the near clipping plane, measured on the program's own window and frame: for each drag
// distance, how many pixels between the text lines differ from the same frame drawn with a near
// plane that cuts nothing, and how much of each text line the near teapot hides.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <GL/freeglut.h>

#include "app/mouse.h"
#include "app/state.h"
#include "gl_includes.h"
#include "image.h"
#include "pictures.h"
#include "program_window.h"
#include "render/frame.h"
#include "render/gl_setup.h"

namespace {

Image captured;
bool capture = false;

// Draws one frame with the program's display callback and returns it, read before the swap.
Image frame()
{
    capture = true;
    displayCB();
    capture = false;
    return captured;
}

Image readBack()
{
    Image image;
    image.width = glutGet(GLUT_WINDOW_WIDTH);
    image.height = glutGet(GLUT_WINDOW_HEIGHT);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.width) * image.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    image.rgba.resize(rgba.size());
    for (int row = 0; row < image.height; ++row) {
        std::copy_n(&rgba[static_cast<std::size_t>(image.height - 1 - row) * image.width * 4], image.width * 4,
                    &image.rgba[static_cast<std::size_t>(row) * image.width * 4]);
    }
    return image;
}

} // namespace

// Linked with --wrap=glutSwapBuffers: the frame is read while it is whole in the back buffer.
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers()
{
    if (capture) {
        captured = readBack();
    }
    __real_glutSwapBuffers();
}

int main()
{
    std::string display, error;
    if (openProgramWindow("teapot-stencil-near-plane", {}, &display, &error) == 0) {
        std::cerr << "near-plane: " << error << "\n";
        return 1;
    }
    pumpEvents(300);
    const Image atStart = frame();
    const int topLine = countPixels(atStart, isBlue, topLineBox);
    const int bottomLine = countPixels(atStart, isBlue, bottomLineBox);
    std::cout << "A right drag downwards, in the lit filled rendering at the start pose: the pixels between the text\n"
                 "lines that differ from the same frame drawn with a near plane that cuts nothing (at 0.01 instead\n"
                 "of 1), and the share of each text line that the teapot hides.\n\n"
              << "drag (pixels)  distance  cut pixels  bottom line hidden  top line hidden\n";
    for (int drag = 12; drag <= 25; ++drag) {
        // Dragged as a hand drags, a pixel at a time: the motion callback adds 0.2 units a pixel
        // in float, and how the sum rounds decides whether the plane just touches the teapot.
        cameraDistance = 0.0f;
        mouseCB(GLUT_RIGHT_BUTTON, GLUT_DOWN, 200, 100);
        for (int y = 101; y <= 100 + drag; ++y) {
            mouseMotionCB(200, y);
        }
        mouseCB(GLUT_RIGHT_BUTTON, GLUT_UP, 200, 100 + drag);
        const Image cut = frame();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 400.0 / 300.0, 0.01, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        const Image whole = frame();
        reshapeCB(400, 300);
        const int hiddenBottom = bottomLine - countPixels(cut, isBlue, bottomLineBox);
        const int hiddenTop = topLine - countPixels(cut, isBlue, topLineBox);
        std::printf("%13d  %8.7g  %10d  %17.0f %%  %14.0f %%\n", drag, static_cast<double>(cameraDistance),
                    teapotPixelsThatDiffer(cut, whole), 100.0 * hiddenBottom / bottomLine, 100.0 * hiddenTop / topLine);
    }
    std::cout << "\nFrom about 21 pixels on the eye is inside the teapot, and the frame that cuts nothing shows it\n"
                 "from within, so fewer pixels differ from it; at 25 the whole teapot is nearer than the near plane.\n";
    return 0;
}
