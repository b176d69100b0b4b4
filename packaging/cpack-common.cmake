# SPDX-License-Identifier: MIT
# What every package shares, whichever CPack generator makes it: its name and version, stripped
# binaries, and the same bytes from the same source: the source's time stamp on every file,
# directories 0755 whatever the umask, and, after CPack, the archive made independent of the
# file system and the time zone it was made on.
set(CPACK_PACKAGE_NAME teapot-stencil)
set(CPACK_PACKAGE_VERSION "${TEAPOT_VERSION}")
set(CPACK_STRIP_FILES ON)

configure_file("${CMAKE_CURRENT_LIST_DIR}/cpack-config.cmake" "${PROJECT_BINARY_DIR}/cpack-config.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack-config.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# CPack's zip lists its entries in the order the file system gives them, with local times, and
# its Debian package's Installed-Size adds up the sizes of its directories, which differ from one
# file system to another: normalize-packages.cmake mends both once CPack is done.
find_program(TEAPOT_STRIP_NONDETERMINISM strip-nondeterminism)
find_program(TEAPOT_DPKG_DEB dpkg-deb)
set(CPACK_TEAPOT_STRIP_NONDETERMINISM "${TEAPOT_STRIP_NONDETERMINISM}")
set(CPACK_TEAPOT_DPKG_DEB "${TEAPOT_DPKG_DEB}")
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(STATUS "CMake ${CMAKE_VERSION} runs no script after CPack (3.19 does): the packages it makes "
                 "keep CPack's own Installed-Size and zip order, which depend on the file system")
else()
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/normalize-packages.cmake")
endif()
