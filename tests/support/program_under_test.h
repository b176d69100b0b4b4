// SPDX-License-Identifier: MIT
// The binary the suites that run the program start: the build's own (TEAPOT_BINARY, which each
// suite is compiled with), or, for a mutant's run (make test-mutants), the one TEAPOT_PROGRAM
// names.
#pragma once

#include <cstdlib>
#include <string>

inline std::string programUnderTest()
{
    const char* other = std::getenv("TEAPOT_PROGRAM");
    return other != nullptr && *other != '\0' ? other : TEAPOT_BINARY;
}
