// SPDX-License-Identifier: MIT
// The program's own window inside a test process: created once, on a private Xvfb, with the
// program's initGLUT and initGL, and frames captured from the back buffer just before the swap.
#include "gl_env.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <GL/freeglut.h>

#include "app/state.h"
#include "program_state.h"
#include "program_window.h"
#include "render/frame.h"
#include "render/gl_setup.h"

int programWindow = 0;

namespace {

bool captureNextSwap = false;
Frame capturedFrame;
int swapCount = 0;

} // namespace

int swapsSoFar() { return swapCount; }

// The test binaries link with --wrap=glutSwapBuffers: the program's own swap comes here, so a
// frame can be read while it is still whole in the back buffer.
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers()
{
    if (captureNextSwap) {
        capturedFrame = readBackBuffer();
        captureNextSwap = false;
    }
    ++swapCount;
    __real_glutSwapBuffers();
}

Frame readBackBuffer()
{
    Frame frame;
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    frame.colour.width = width;
    frame.colour.height = height;

    GLint oldAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint stencilPlanes = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilPlanes);
    std::vector<std::uint8_t> stencil;
    if (stencilPlanes > 0) {
        stencil.resize(static_cast<std::size_t>(width) * height);
        glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    }
    std::vector<float> depth(static_cast<std::size_t>(width) * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);

    // OpenGL counts rows from the bottom; pictures count them from the top.
    frame.colour.rgba.resize(rgba.size());
    frame.depth.resize(depth.size());
    frame.stencil.resize(stencil.size());
    for (int row = 0; row < height; ++row) {
        const std::size_t from = static_cast<std::size_t>(height - 1 - row) * width;
        const std::size_t to = static_cast<std::size_t>(row) * width;
        std::copy_n(&rgba[from * 4], width * 4, &frame.colour.rgba[to * 4]);
        std::copy_n(&depth[from], width, &frame.depth[to]);
        if (!stencil.empty()) {
            std::copy_n(&stencil[from], width, &frame.stencil[to]);
        }
    }
    for (std::size_t i = 3; i < frame.colour.rgba.size(); i += 4) {
        frame.colour.rgba[i] = 255; // the window has no alpha planes to speak of
    }
    return frame;
}

Frame drawFrame()
{
    captureNextSwap = true;
    glutPostRedisplay();
    // Call the display callback the way the toolkit does, on the current window.
    displayCB();
    captureNextSwap = false;
    return capturedFrame;
}

int createWindowWithoutStencil()
{
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(400, 300);
    const int window = glutCreateWindow("no stencil");
    glutDisplayFunc(displayCB);
    glutReshapeFunc(reshapeCB);
    initGL();
    pumpEvents(200);
    return window;
}

void resetProgram()
{
    glutSetWindow(programWindow);
    resetProgramState();
    // As main sets it once the window is made.
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    EXPECT_TRUE(resizeWindow(400, 300)) << "the program's window did not go back to 400 x 300";
    glErrors();
}

void FrameTest::SetUp() { resetProgram(); }

void FrameTest::TearDown()
{
    if (HasFailure()) {
        saveSeenPictures(seen_, ::testing::UnitTest::GetInstance()->current_test_info()->name(), "frame");
    }
    resetProgram();
}

Frame FrameTest::frame(const std::string& label)
{
    Frame drawn = drawFrame();
    keep(label, drawn.colour);
    return drawn;
}

void FrameTest::keep(const std::string& label, const Image& image) { seen_.emplace_back(label, image); }
