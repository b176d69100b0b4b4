// SPDX-License-Identifier: MIT
// Where each platform keeps the OpenGL, GLU and GLUT headers; every source file includes
// this one instead, so the difference lives in one place.
#pragma once

#ifdef __APPLE__
#include <GLUT/glut.h>
#else
#include <GL/glut.h>
#endif
