# SPDX-License-Identifier: MIT
# The handout's one install line for a lab is the set-up script's own, for what the exercises'
# check needs on Debian 12 and later: the same packages, none more, none less.
#   cmake -DSOURCE_DIR=... -P lab_install_line.cmake
cmake_minimum_required(VERSION 3.18)
file(READ "${SOURCE_DIR}/docs/exercises.md" handout)
string(REGEX MATCH "\nsudo apt-get install ([^\n]*)\n" line "${handout}")
if(line STREQUAL "")
  message(FATAL_ERROR "docs/exercises.md has no line 'sudo apt-get install ...' for a lab")
endif()
separate_arguments(given UNIX_COMMAND "${CMAKE_MATCH_1}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env SETUP_RELEASE=bookworm "${SOURCE_DIR}/scripts/setup.sh" --list exercises
                OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "scripts/setup.sh --list exercises failed")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" needed "${listed}")
list(SORT given)
list(SORT needed)
if(NOT given STREQUAL needed)
  message(FATAL_ERROR "The handout's install line names ${given}, but the exercises need ${needed} "
                      "(scripts/setup.sh --list exercises)")
endif()
