# SPDX-License-Identifier: MIT
# Whose hardening flags a build gets: in a package build (debhelper's build type None) only the
# packager's, so that one they leave out (DEB_BUILD_MAINT_OPTIONS=hardening=-fortify) stays out;
# in the project's own builds the usual ones, added where the flags given lack them.
#   cmake -DSOURCE_DIR=... -DWORK=... -P hardening_flags.cmake
cmake_minimum_required(VERSION 3.18)
file(REMOVE_RECURSE "${WORK}")
set(failures "")
# build type | what the program's compile lines must (or must not) hold
foreach(case "None|NOT|-D_FORTIFY_SOURCE" "None|NOT|-fstack-clash-protection" "RelWithDebInfo|IS|-D_FORTIFY_SOURCE=2"
             "RelWithDebInfo|IS|-fstack-clash-protection")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 type)
  list(GET fields 1 negated)
  list(GET fields 2 flag)
  set(build "${WORK}/${type}")
  if(NOT EXISTS "${build}/compile_commands.json")
    # A packager's flags without fortify, as hardening=-fortify leaves them.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "CXXFLAGS=-g -O2 -fstack-protector-strong" "LDFLAGS=-Wl,-z,relro"
                            "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" "-DCMAKE_BUILD_TYPE=${type}"
                            -DTEAPOT_BUILD_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                    RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
    if(failed)
      message(FATAL_ERROR "configuring a ${type} build failed:\n${printed}")
    endif()
  endif()
  # CMake writes each command on a line of its own; a path with a space in it is quoted there
  # with escaped quotes, so the line is taken whole.
  file(STRINGS "${build}/compile_commands.json" line REGEX "\"command\": .*src/render/frame\\.cpp" LIMIT_COUNT 1)
  if(line STREQUAL "")
    message(FATAL_ERROR "the ${type} build's compile_commands.json has no compile line for src/render/frame.cpp")
  endif()
  string(FIND "${line}" "${flag}" at)
  if(negated STREQUAL "NOT" AND NOT at EQUAL -1)
    string(APPEND failures "\n  a ${type} build adds ${flag}, which the packager's flags leave out: ${line}")
  elseif(negated STREQUAL "IS" AND at EQUAL -1)
    string(APPEND failures "\n  a ${type} build lacks ${flag}: ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "The program's hardening flags are not whose they should be:${failures}")
endif()
