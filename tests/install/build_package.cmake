# SPDX-License-Identifier: MIT
# The package tests' fixture: the Debian package a packager makes, from a fresh Release build of
# the source tree with a maintainer and a homepage named, in WORK/package.
# cmake -DSOURCE_DIR=... -DWORK=... -DCONTACT=... -DHOMEPAGE=... -P build_package.cmake
file(REMOVE_RECURSE "${WORK}")
include("${CMAKE_CURRENT_LIST_DIR}/build_parallelism.cmake")
teapot_build_parallelism(cores)
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE_DIR};-B;${WORK}/build;-DCMAKE_BUILD_TYPE=Release;-DTEAPOT_BUILD_TESTS=OFF;-DTEAPOT_PACKAGE_CONTACT=${CONTACT};-DTEAPOT_HOMEPAGE=${HOMEPAGE}"
    "${CMAKE_COMMAND};--build;${WORK}/build;-j;${cores}"
    "${CMAKE_CPACK_COMMAND};-G;DEB;--config;${WORK}/build/CPackConfig.cmake;-B;${WORK}/package")
  execute_process(COMMAND ${step} RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(failed)
    message(FATAL_ERROR "${step} failed:\n${printed}")
  endif()
endforeach()
