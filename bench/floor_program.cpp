// SPDX-License-Identifier: MIT
// The start-up floors: the least a GLUT program can do to show the same window, opened the
// same way as the program's, and swap once. Plain, its first frame is a clear; with --draw it
// also draws what the program's first frame must: one lit teapot and the two lines of glyphs,
// bare, so the driver's one-time cost of a first lit draw and first glyphs is in the floor too.
#include <cstring>

#include "gl_includes.h"

namespace {

bool drawLikeTheProgram = false;

void drawGlyphs(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*c));
    }
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (drawLikeTheProgram) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 400.0 / 300.0, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
        glColor3f(0.93f, 0.8f, 0.18f);
        glutSolidTeapot(1.0);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(0, 400, 0, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(0, 0, 1, 1);
        glRasterPos2i(1, 286);
        drawGlyphs("Stencil Buffer Bits: 8");
        glRasterPos2i(1, 2);
        drawGlyphs("Press SPACE key to toggle stencil fill.");
    }
    glutSwapBuffers();
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    drawLikeTheProgram = argc > 1 && std::strcmp(argv[1], "--draw") == 0;
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(400, 300);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);
    glutDisplayFunc(display);
    glutMainLoop();
    return 0;
}
