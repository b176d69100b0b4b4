// SPDX-License-Identifier: MIT
// One frame: clear, place the teapot by the camera state, draw it lit or stencil-filled,
// overlay the text, swap.
#include "render/frame.h"

#include "app/state.h"
#include "gl_includes.h"
#include "render/overlay.h"

namespace {

constexpr GLdouble teapotSize = 1.0;

constexpr GLfloat teapotShininess = 15.0f;
constexpr GLfloat teapotSpecular[] = {1.0f, 0.980392f, 0.549020f, 1.0f}; // pale yellow
constexpr GLfloat teapotGold[] = {0.929524f, 0.796542f, 0.178823f};

} // namespace

void displayCB()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The modelview matrix holds the camera view; the teapot's own turn goes on top of it.
    // The y turn is issued last, so it acts first: a sideways drag spins the teapot about its
    // own vertical axis, and the x turn then tips it towards or away from the viewer.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, cameraDistance);
    glRotatef(cameraAngleX, 1.0f, 0.0f, 0.0f);
    glRotatef(cameraAngleY, 0.0f, 1.0f, 0.0f);

    if (stencilFlag) {
        draw2();
    } else {
        draw1();
    }
    showInfo();

    glPopMatrix();
    glutSwapBuffers();
}

void draw1()
{
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, teapotShininess);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, teapotSpecular);
    // Ambient and diffuse follow the current colour through colour material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColor3fv(teapotGold);
    glutSolidTeapot(teapotSize);
}

void draw2()
{
    constexpr GLfloat silhouetteBlack[] = {0.0f, 0.0f, 0.0f};

    glEnable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);

    // Pass 1, the mark: no colour is written; every teapot fragment that passes the depth
    // test writes 1 into the stencil buffer and its depth into the depth buffer.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glutSolidTeapot(teapotSize);

    // Pass 2, the fill: the same teapot at the same depths passes the less-or-equal depth
    // test (it would fail under less) and is written, unlit and black, only where the
    // stencil holds the mark.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColor3fv(silhouetteBlack);
    glutSolidTeapot(teapotSize);

    glDisable(GL_STENCIL_TEST);
    glEnable(GL_LIGHTING);
}
