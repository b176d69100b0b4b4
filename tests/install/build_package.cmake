# SPDX-License-Identifier: MIT
# The package tests' fixture: the Debian package a packager makes, from a fresh Release build of
# the source tree with a maintainer and a homepage named, in WORK/package.
# cmake -DSOURCE_DIR=... -DWORK=... -DCONTACT=... -DHOMEPAGE=... -P build_package.cmake
file(REMOVE_RECURSE "${WORK}")
# As many compilers at once as CMake's own CMAKE_BUILD_PARALLEL_LEVEL says (make test passes its
# JOBS), every processor otherwise.
if(NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(cores "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
else()
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE_DIR};-B;${WORK}/build;-DCMAKE_BUILD_TYPE=Release;-DTEAPOT_BUILD_TESTS=OFF;-DTEAPOT_PACKAGE_CONTACT=${CONTACT};-DTEAPOT_HOMEPAGE=${HOMEPAGE}"
    "${CMAKE_COMMAND};--build;${WORK}/build;-j;${cores}"
    "${CMAKE_CPACK_COMMAND};-G;DEB;--config;${WORK}/build/CPackConfig.cmake;-B;${WORK}/package")
  execute_process(COMMAND ${step} RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(failed)
    message(FATAL_ERROR "${step} failed:\n${printed}")
  endif()
endforeach()
