# SPDX-License-Identifier: MIT
# The one rule for a test tool that is not installed, for the suites that are CMake scripts as
# for the others (suite_required.h): the test skips, saying which package provides it, except
# where TEAPOT_REQUIRE_SUITES is set (as CI sets it), where it fails. The tests that include this
# are registered with SKIP_REGULAR_EXPRESSION "SKIPPED: ".
#   teapot_require_tool(VARIABLE PROGRAM PACKAGE): VARIABLE is the program's path; without it,
#   the calling script ends here (skipped) or fails.
macro(teapot_require_tool variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    if(NOT "$ENV{TEAPOT_REQUIRE_SUITES}" STREQUAL "" AND NOT "$ENV{TEAPOT_REQUIRE_SUITES}" STREQUAL "0")
      message(FATAL_ERROR "${program} is not installed (${package}; scripts/setup.sh test installs it), and "
                          "TEAPOT_REQUIRE_SUITES is set, so this test must run, not be skipped")
    endif()
    message("SKIPPED: ${program} is not installed (${package}; scripts/setup.sh test installs it)")
    return()
  endif()
endmacro()
