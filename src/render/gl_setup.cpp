// SPDX-License-Identifier: MIT
// One-time OpenGL state, the light, the fixed camera, and the projection that follows the window.
#include "render/gl_setup.h"

#include "gl_includes.h"

namespace {

constexpr GLfloat lightAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr GLfloat lightDiffuse[] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr GLfloat lightSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};
// Positional (w = 1), on the viewing axis 20 units behind the eye.
constexpr GLfloat lightPosition[] = {0.0f, 0.0f, 20.0f, 1.0f};

constexpr float cameraEyeZ = 5.0f; // world units from the origin

constexpr double fieldOfViewY = 60.0; // degrees
constexpr double nearPlane = 1.0;
constexpr double farPlane = 1000.0;

} // namespace

void initGL()
{
    glShadeModel(GL_SMOOTH);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // From here on the current colour is the ambient and diffuse reflectance.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);

    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearStencil(0);
    glClearDepth(1.0);
    // Less-or-equal, not OpenGL's initial less: the stencil fill draws the teapot a second
    // time and that pass must pass on exactly the depth the first pass wrote.
    glDepthFunc(GL_LEQUAL);

    initLights();
    setCamera(0.0f, 0.0f, cameraEyeZ, 0.0f, 0.0f, 0.0f);
}

void initLights()
{
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
    // Set while the modelview matrix is still the identity, so the position is taken in eye
    // space: the light stays with the viewer and does not turn with the teapot.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
}

void setCamera(float posX, float posY, float posZ, float targetX, float targetY, float targetZ)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(posX, posY, posZ, targetX, targetY, targetZ, 0.0, 1.0, 0.0);
}

void reshapeCB(int width, int height)
{
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window can be made 0 pixels high; take it as 1 so the aspect ratio stays finite.
    const int aspectHeight = height > 0 ? height : 1;
    gluPerspective(fieldOfViewY, static_cast<double>(width) / aspectHeight, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
}
