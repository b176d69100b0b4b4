# SPDX-License-Identifier: MIT
# The first and the last step of every test run, as CTest fixtures.
#   cmake -DMODE=begin|end -DBUILD_DIR=... -P test_run.cmake
# begin empties the artifacts folder, the home and the temporary folder the tests are given
# (test-home, test-tmp: see support/test_environment.cpp), and notes what the system's temporary
# folder holds. end fails when the run wrote anything outside the build folder that it could see:
# anything in the tests' home (a tool that writes into the home would write into the real one in
# a package build or on a user's machine), or anything new in the system's temporary folder
# (every tool the tests start is given test-tmp; one that ignores it shows there), owned by the
# user who runs them. Another program of that user's that makes a file there during the run is
# named too: the check cannot tell which program it was.
cmake_minimum_required(VERSION 3.18)
set(artifacts "${BUILD_DIR}/test-artifacts")
set(home "${BUILD_DIR}/test-home")
set(tests_temporary "${BUILD_DIR}/test-tmp")
set(before "${BUILD_DIR}/test-run-temporary-before.txt")
set(temporary "$ENV{TMPDIR}")
if(temporary STREQUAL "")
  set(temporary "/tmp")
endif()
file(GLOB entries LIST_DIRECTORIES true "${temporary}/*" "${temporary}/.*")
if(MODE STREQUAL "begin")
  file(REMOVE_RECURSE "${artifacts}" "${home}" "${tests_temporary}")
  file(MAKE_DIRECTORY "${artifacts}" "${home}" "${tests_temporary}")
  list(JOIN entries "\n" entries)
  file(WRITE "${before}" "${entries}\n")
  return()
elseif(NOT MODE STREQUAL "end")
  message(FATAL_ERROR "MODE is begin or end, not '${MODE}'")
endif()

set(faults "")
file(GLOB_RECURSE written LIST_DIRECTORIES true RELATIVE "${home}" "${home}/*")
if(written)
  list(JOIN written "\n    " written)
  string(APPEND faults "the tests wrote into their home folder, which stands for the real one:\n    ${written}\n")
endif()
if(EXISTS "${before}")
  file(STRINGS "${before}" known)
  # Only what the user running the tests owns, and still there: on a machine a class shares,
  # another user's build writes into the same folder meanwhile.
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(new "")
  foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST known)
      execute_process(COMMAND find "${entry}" -maxdepth 0 -user "${user}" -print OUTPUT_VARIABLE owned ERROR_QUIET)
      if(NOT owned STREQUAL "")
        list(APPEND new "${entry}")
      endif()
    endif()
  endforeach()
  if(new)
    list(JOIN new "\n    " new)
    string(APPEND faults "the tests left new files in ${temporary}:\n    ${new}\n")
  endif()
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Tests may write only into the build folder, but ${faults}")
endif()
message(STATUS "Nothing was written outside ${BUILD_DIR}: the tests' home is empty and ${temporary} "
               "holds nothing new")
