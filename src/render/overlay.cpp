// SPDX-License-Identifier: MIT
// The text overlay: two blue lines of bitmap text over every frame, the stencil bit count at
// the top and the SPACE hint at the bottom, placed in a fixed 400 x 300 space.
#include "render/overlay.h"

#include <sstream>

#include "app/state.h"
#include "gl_includes.h"

namespace {

constexpr GLfloat textBlue[] = {0.0f, 0.0f, 1.0f, 1.0f};

// The overlay space is the window's initial size and stays so when the window is resized:
// the text's position scales with the window while the glyphs keep their pixel size.
constexpr GLdouble overlayWidth = 400.0;
constexpr GLdouble overlayHeight = 300.0;
constexpr int textLeft = 1;
constexpr int topLineBaseline = 286;
constexpr int bottomLineBaseline = 2;

} // namespace

void drawString(const char* str, int x, int y, const float* color, void* fontHandle)
{
    // Saves the lighting enable, the material that colour material is about to overwrite,
    // the current colour and the raster position.
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    // Colour before raster position: the raster position takes its colour when it is set, so
    // set the other way round the text would carry the teapot's gold or black.
    glColor4fv(color);
    glRasterPos2i(x, y);
    for (const char* character = str; *character != '\0'; ++character) {
        glutBitmapCharacter(fontHandle, static_cast<unsigned char>(*character));
    }
    glPopAttrib();
}

void showInfo()
{
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, overlayWidth, 0.0, overlayHeight);

    std::stringstream line;
    line << "Stencil Buffer Bits: " << stencilBits;
    drawString(line.str().c_str(), textLeft, topLineBaseline, textBlue, font);

    line.str("");
    line << "Press SPACE key to toggle stencil fill.";
    drawString(line.str().c_str(), textLeft, bottomLineBaseline, textBlue, font);

    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
