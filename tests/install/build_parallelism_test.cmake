# SPDX-License-Identifier: MIT
# The package tests' build runs as many compilers at once as the build around it allows: a
# table of environments and the count each must give.
#   cmake -P build_parallelism_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/build_parallelism.cmake")
cmake_host_system_information(RESULT every QUERY NUMBER_OF_LOGICAL_CORES)
set(failures "")
# DEB_BUILD_OPTIONS (or "-" for unset) | CMAKE_BUILD_PARALLEL_LEVEL (or "-") | expected
foreach(case
    "parallel=1|-|1" "parallel=1|8|1" "nocheck parallel=3|-|3" "nocheck,parallel=5|-|5" "nocheck|-|1"
    "noparallel=4|-|1" "-|6|6" "-|-|${every}")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 options)
  list(GET fields 1 level)
  list(GET fields 2 expected)
  unset(ENV{DEB_BUILD_OPTIONS})
  unset(ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  if(NOT options STREQUAL "-")
    set(ENV{DEB_BUILD_OPTIONS} "${options}")
  endif()
  if(NOT level STREQUAL "-")
    set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} "${level}")
  endif()
  teapot_build_parallelism(cores)
  if(NOT cores STREQUAL expected)
    string(APPEND failures "\n  DEB_BUILD_OPTIONS '${options}', CMAKE_BUILD_PARALLEL_LEVEL '${level}': ${cores} compilers, not ${expected}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "The package tests' build would run the wrong number of compilers at once:${failures}")
endif()
