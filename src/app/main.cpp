// SPDX-License-Identifier: MIT
// teapot-stencil: a lit gold teapot and, at the press of SPACE, its black silhouette drawn
// through the stencil buffer.
//
//   ESC         quit
//   SPACE       toggle the stencil fill
//   d, D        cycle filled, wireframe and point rendering
//   left drag   turn the teapot
//   right drag  move it nearer (down) or farther (up)
#include "app/state.h"
#include "app/streams.h"
#include "app/toolkit.h"
#include "gl_includes.h"
#include "render/gl_setup.h"

int main(int argc, char** argv)
{
    initStandardStreams();
    initSharedMem();
    initGLUT(argc, argv);
    initGL();

    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits <= 0) {
        printErrorLine("ERROR: No stencil buffer!");
    }

    glutMainLoop();
    return 0;
}
