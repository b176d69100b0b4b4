// SPDX-License-Identifier: MIT
// The application state: the handful of process-wide variables that the callbacks share.
// main and the input callbacks write them; the display path only reads them.
#pragma once

extern void* font;           // toolkit bitmap font for the overlay text
extern bool stencilFlag;     // true: draw the stencil-filled silhouette instead of the lit teapot
extern int stencilBits;      // stencil bit-planes the window received, as OpenGL reports them
extern int drawMode;         // 0 filled, 1 wireframe, 2 points
extern float cameraDistance; // shift towards the viewer along z, world units
extern float cameraAngleX;   // turn about the x axis, degrees
extern float cameraAngleY;   // turn about the y axis, degrees
extern float mouseX;         // last mouse position taken into account, window pixels
extern float mouseY;
extern bool mouseLeftDown;
extern bool mouseRightDown;
