// SPDX-License-Identifier: MIT
// The toolkit a program runs with, in words ("freeglut 3.4.0"), for the libraries preloaded into
// it: the pictures and the lesson's call table record it, as each toolkit version draws the
// teapot with calls of its own.
#include "toolkit_name.h"

#include <GL/glut.h>
#if __has_include(<GL/freeglut_ext.h>)
#include <GL/freeglut_ext.h>
#endif

std::string toolkitName()
{
    // freeglut reports its version as one number, 30400 for 3.4.0.
#ifdef GLUT_VERSION
    const int version = glutGet(GLUT_VERSION);
    if (version > 0) {
        return "freeglut " + std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) + "." +
               std::to_string(version % 100);
    }
#endif
    return "GLUT of unknown version";
}
