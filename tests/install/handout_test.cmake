# SPDX-License-Identifier: MIT
# make handout's tarball holds no reference answer and no git history, and a student's check
# works in it as unpacked: make exercise N=3 there builds and checks the program as it is, and
# says the exercise is not solved yet.
#   cmake -DSOURCE_DIR=... -DWORK=... -P handout_test.cmake
cmake_minimum_required(VERSION 3.18)
find_program(GIT git)
if(NOT GIT OR NOT EXISTS "${SOURCE_DIR}/.git")
  # A handout is made from a clone; a source tarball has no history to make it from.
  message("SKIPPED: the handout is made from a git clone, and this source is none")
  return()
endif()
if(DEFINED ENV{DEB_HOST_ARCH} OR DEFINED ENV{DEB_BUILD_ARCH})
  # make exercise is a front end for people, which refuses to run in a package build (one made
  # in a git work tree, as a maintainer's can be).
  message("SKIPPED: make exercise refuses to run in a package build (DEB_HOST_ARCH is set)")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${SOURCE_DIR}/scripts/handout.sh" "${WORK}/out"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(failed)
  message(FATAL_ERROR "make handout failed:\n${printed}")
endif()
file(GLOB tarball "${WORK}/out/teapot-stencil-handout-*.tar.gz")
execute_process(COMMAND tar -tzf "${tarball}" OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
if(failed OR listed STREQUAL "")
  message(FATAL_ERROR "the handout ${tarball} cannot be listed")
endif()
foreach(forbidden "/docs/exercises/answers/" "/\\.git/" "/\\.git\n")
  if(listed MATCHES "${forbidden}")
    message(FATAL_ERROR "the handout holds what it must not (${forbidden}):\n${listed}")
  endif()
endforeach()
foreach(needed "/docs/exercises.md\n" "/docs/exercises/images/exercise-3.png\n" "/docs/stencil.md\n"
               "/tests/exercises/check_main.cpp\n" "/Makefile\n")
  if(NOT listed MATCHES "${needed}")
    message(FATAL_ERROR "the handout lacks ${needed}")
  endif()
endforeach()
execute_process(COMMAND tar -xzf "${tarball}" -C "${WORK}" RESULT_VARIABLE failed)
file(GLOB unpacked LIST_DIRECTORIES true "${WORK}/teapot-stencil-handout-*")
include("${CMAKE_CURRENT_LIST_DIR}/build_parallelism.cmake")
teapot_build_parallelism(jobs)
# As a student runs it there, with the quickest build.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        make -s -C "${unpacked}" exercise N=3 BUILD_TYPE=Debug JOBS=${jobs}
                RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(NOT status EQUAL 2 OR NOT printed MATCHES "Exercise 3, everything but the teapot.*NOT SOLVED YET:\n  - ")
  message(FATAL_ERROR "make exercise N=3 in the unpacked handout should build the check and say it is not solved "
                      "yet (make's status 2, for the check's 1), but it said (status ${status}):\n${printed}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the handout holds no answer and no history, and make exercise N=3 checks a student's work in it")
