# SPDX-License-Identifier: MIT
# The first and the last step of every test run, as CTest fixtures.
#   cmake -DMODE=begin|end -DBUILD_DIR=... -P test_run.cmake
# begin empties the artifacts folder and the home the tests are given (test-home, see
# support/test_environment.cpp), and marks when the run began.
# end fails when the run wrote anything outside the build folder that it could see: anything in
# the tests' home (a tool that writes into the home would write into the real one in a package
# build or on a user's machine), or anything named after the project in the temporary folder.
set(artifacts "${BUILD_DIR}/test-artifacts")
set(home "${BUILD_DIR}/test-home")
set(began "${BUILD_DIR}/test-run-began")
if(MODE STREQUAL "begin")
  file(REMOVE_RECURSE "${artifacts}" "${home}")
  file(MAKE_DIRECTORY "${artifacts}" "${home}")
  file(TOUCH "${began}")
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
set(temporary "$ENV{TMPDIR}")
if(temporary STREQUAL "")
  set(temporary "/tmp")
endif()
file(GLOB named LIST_DIRECTORIES true "${temporary}/*teapot*")
set(new "")
foreach(entry IN LISTS named)
  if(EXISTS "${began}" AND "${entry}" IS_NEWER_THAN "${began}")
    list(APPEND new "${entry}")
  endif()
endforeach()
if(new)
  list(JOIN new "\n    " new)
  string(APPEND faults "the tests left files named after the project in ${temporary}:\n    ${new}\n")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Tests may write only into the build folder, but ${faults}")
endif()
message(STATUS "Nothing was written outside ${BUILD_DIR}: the tests' home is empty and ${temporary} "
               "holds nothing new named after the project")
