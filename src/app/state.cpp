// SPDX-License-Identifier: MIT
// The application state's single definitions and their start values.
#include "app/state.h"

#include "gl_includes.h"

void* font = GLUT_BITMAP_8_BY_13;
bool stencilFlag = false;
int stencilBits = 0;
int drawMode = 0;
float cameraDistance = 0.0f;
float cameraAngleX = 0.0f;
float cameraAngleY = 0.0f;
float mouseX = 0.0f;
float mouseY = 0.0f;
bool mouseLeftDown = false;
bool mouseRightDown = false;
