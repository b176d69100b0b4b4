// SPDX-License-Identifier: MIT
// The toolkit a program runs with, in words ("freeglut 3.4.0"), for the libraries preloaded into
// it: the pictures and the lesson's call table record it, as each toolkit version draws the
// teapot with calls of its own.
#pragma once

#include <string>

std::string toolkitName();
