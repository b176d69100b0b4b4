// SPDX-License-Identifier: MIT
// The toolkit a program runs with, in words ("freeglut 3.4.0"), for the libraries preloaded into
// it: the pictures and the lesson's call table record it, as each toolkit version draws the
// teapot with calls of its own.
#include "toolkit_name.h"

#include <dlfcn.h>

#include <GL/glut.h>
#if __has_include(<GL/freeglut_ext.h>)
#include <GL/freeglut_ext.h>
#endif

std::string toolkitName()
{
    // freeglut reports its version as one number, 30400 for 3.4.0. The toolkit is found when
    // asked, not by the linker: the libraries are preloaded into programs without it too
    // (apitrace, a shell), where a link-time reference would stop them loading under immediate
    // binding, as a packager's -z now makes it.
#ifdef GLUT_VERSION
    using Get = int (*)(GLenum);
    const auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "glutGet"));
    const int version = get == nullptr ? 0 : get(GLUT_VERSION);
    if (version > 0) {
        return "freeglut " + std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) + "." +
               std::to_string(version % 100);
    }
#endif
    return "GLUT of unknown version";
}
