# SPDX-License-Identifier: MIT
# How many compilers a build the tests start may run at once: as many as the build that runs the
# tests allows. A package build's DEB_BUILD_OPTIONS says (parallel=N, or one at a time when it
# names no parallel=, as Debian's policy has it); else CMake's own CMAKE_BUILD_PARALLEL_LEVEL
# (make test passes its JOBS); else every processor.
#   teapot_build_parallelism(VARIABLE)
function(teapot_build_parallelism variable)
  if(DEFINED ENV{DEB_BUILD_OPTIONS})
    set(cores 1)
    if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])parallel=([0-9]+)")
      set(cores "${CMAKE_MATCH_2}")
    endif()
  elseif(NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
    set(cores "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
  else()
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(${variable} ${cores} PARENT_SCOPE)
endfunction()
