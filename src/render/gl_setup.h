// SPDX-License-Identifier: MIT
// One-time OpenGL state, the light, the fixed camera, and the projection that follows the window.
#pragma once

void initGL();
void initLights();
void setCamera(float posX, float posY, float posZ, float targetX, float targetY, float targetZ);
void reshapeCB(int width, int height);
