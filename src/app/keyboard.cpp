// SPDX-License-Identifier: MIT
// Keyboard commands: ESC quits, SPACE toggles the stencil fill, d/D cycles the polygon mode.
#include "app/keyboard.h"

#include <cstdlib>

#include "app/state.h"
#include "gl_includes.h"

namespace {

constexpr unsigned char keyEscape = 27;
constexpr unsigned char keySpace = ' ';
constexpr int drawModeCount = 3;

// Polygon mode and depth test of each drawMode. Hidden lines and points are meant to show
// in the wireframe and point renderings, so those two draw without the depth test.
constexpr GLenum polygonModeOf[drawModeCount] = {GL_FILL, GL_LINE, GL_POINT};
constexpr bool depthTestOf[drawModeCount] = {true, false, false};

} // namespace

void keyboardCB(unsigned char key, int /*x*/, int /*y*/)
{
    switch (key) {
    case keyEscape:
        std::exit(0);
    case keySpace:
        stencilFlag = !stencilFlag;
        break;
    case 'd':
    case 'D':
        drawMode = (drawMode + 1) % drawModeCount;
        // The toolkit made the window's context current for this callback; the settings stay
        // in force for every later frame until the next d.
        glPolygonMode(GL_FRONT_AND_BACK, polygonModeOf[drawMode]);
        if (depthTestOf[drawMode]) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        break;
    default:
        break;
    }
    glutPostRedisplay();
}
