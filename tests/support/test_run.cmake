# SPDX-License-Identifier: MIT
# The first and the last step of every test run, as CTest fixtures.
#   cmake -DMODE=begin|end -DBUILD_DIR=... -P test_run.cmake
# begin empties the artifacts folder, the home and the temporary folder the tests are given
# (test-home, test-tmp: see support/test_environment.cpp), and notes what the machine's temporary
# folders hold. end fails when the run wrote anything outside the build folder that it could see:
# anything in the tests' home (a tool that writes into the home would write into the real one in
# a package build or on a user's machine), or anything new in /tmp or in the TMPDIR the run was
# given (every tool the tests start is given test-tmp; one that ignores it shows there).
# make test runs the suite with a /tmp of its own, in a mount namespace of bubblewrap's (it says
# so in TEAPOT_MACHINE_TMP, the machine's /tmp as device:inode): there the check is exact, since
# no other program can write into that /tmp. Elsewhere (CTest run by hand, a kernel without
# unprivileged namespaces) the folders are the machine's, and only what the user running the
# tests owns counts; another program of that user's that makes a file there meanwhile is named
# too, since the check cannot tell which program it was. The output says which way it checked.
cmake_minimum_required(VERSION 3.18)
set(artifacts "${BUILD_DIR}/test-artifacts")
set(home "${BUILD_DIR}/test-home")
set(tests_temporary "${BUILD_DIR}/test-tmp")
set(before "${BUILD_DIR}/test-run-temporary-before.txt")

execute_process(COMMAND stat -c %d:%i /tmp OUTPUT_VARIABLE tmp_id OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT "$ENV{TEAPOT_MACHINE_TMP}" STREQUAL "" AND NOT tmp_id STREQUAL "$ENV{TEAPOT_MACHINE_TMP}")
  set(private TRUE)
  set(way "this run's own /tmp, in a mount namespace of its own, where nothing else writes")
else()
  set(private FALSE)
  set(way "the machine's temporary folders, shared with other programs: only the entries this user owns count, \
and one that another program of this user's makes meanwhile shows too (make test gives the suite a /tmp of \
its own where bubblewrap can make one)")
endif()
# The folders, each listed by find (whose path is taken as it is, where a glob would read
# characters such as [ ] as a pattern), each entry once as FOLDER/NAME.
# X servers' sockets go in /tmp/.X11-unix, which outlives them: its entries are watched too (a
# machine's /tmp has it, and so does the /tmp of Wine's and Wayland's suites from the start).
set(folders "/tmp")
if(IS_DIRECTORY "/tmp/.X11-unix" AND NOT IS_SYMLINK "/tmp/.X11-unix")
  list(APPEND folders "/tmp/.X11-unix")
endif()
if(NOT "$ENV{TMPDIR}" STREQUAL "")
  get_filename_component(given "$ENV{TMPDIR}" ABSOLUTE)
  if(NOT given STREQUAL "/tmp")
    list(APPEND folders "${given}")
  endif()
endif()
set(owner "")
if(NOT private)
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(owner -user "${user}")
endif()
set(entries "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    execute_process(COMMAND find "${folder}" -mindepth 1 -maxdepth 1 ${owner} -printf "%p\\n"
                    OUTPUT_VARIABLE listed ERROR_QUIET)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE ";" "\\;" listed "${listed}")
    string(REPLACE "\n" ";" listed "${listed}")
    list(APPEND entries ${listed})
  endif()
endforeach()
list(LENGTH folders count)
set(hold "holds")
if(count GREATER 1)
  set(hold "hold")
endif()
list(JOIN folders " and " folders)

if(MODE STREQUAL "begin")
  file(REMOVE_RECURSE "${artifacts}" "${home}" "${tests_temporary}")
  file(MAKE_DIRECTORY "${artifacts}" "${home}" "${tests_temporary}")
  list(JOIN entries "\n" entries)
  file(WRITE "${before}" "/tmp is ${tmp_id}\n${entries}\n")
  message(STATUS "Watching ${folders}: ${way}")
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
  list(POP_FRONT known noted)
  if(NOT noted STREQUAL "/tmp is ${tmp_id}")
    message(FATAL_ERROR "The run's first step saw another /tmp (${noted}; this is ${tmp_id}): run this check with "
                        "the suite it ends, as make test does")
  endif()
  set(new "")
  foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST known)
      list(APPEND new "${entry}")
    endif()
  endforeach()
  if(new)
    list(JOIN new "\n    " new)
    string(APPEND faults "the tests left new files in ${folders}:\n    ${new}\n")
  endif()
else()
  string(APPEND faults "the run's first step, which notes what ${folders} held, did not run\n")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Tests may write only into the build folder, but ${faults}(checked ${way})")
endif()
message(STATUS "Nothing was written outside ${BUILD_DIR}: the tests' home is empty and ${folders} "
               "${hold} nothing new (checked ${way})")
