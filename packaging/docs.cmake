# SPDX-License-Identifier: MIT
# The documentation as installed, so that it reads whole there: the README with its pictures,
# the lesson and the exercises with theirs, the changelog, and the program's own sources under
# examples/, which the pages link to. Links into the source tree lead to examples/; links to
# what is not installed (the developer notes, and LICENSE, which a Debian package carries in its
# copyright file instead) become plain text.

# teapot_install_page(PAGE DESTINATION): PAGE (relative to the source tree) installed into
# DESTINATION under the doc folder, its links rewritten as above.
function(teapot_install_page page destination)
  file(READ "${PROJECT_SOURCE_DIR}/${page}" text)
  get_filename_component(folder "${page}" DIRECTORY)
  # How the page reaches the top of the source tree ("" for a page at the top, "../" below).
  set(up "")
  if(NOT folder STREQUAL "")
    string(REGEX REPLACE "[^/]+" ".." up "${folder}")
    set(up "${up}/")
  endif()
  string(REGEX REPLACE "\\]\\(${up}src/" "](${up}examples/src/" text "${text}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\(${up}(LICENSE|CONTRIBUTING.md)\\)" "\\1" text "${text}")
  # Written through a copy that is replaced only when it changes, so that an unchanged page is
  # not installed again.
  get_filename_component(name "${page}" NAME)
  set(installed "${PROJECT_BINARY_DIR}/installed/${page}")
  file(WRITE "${installed}.new" "${text}")
  configure_file("${installed}.new" "${installed}" COPYONLY)
  install(FILES "${installed}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${destination}")
endfunction()

teapot_install_page(README.md .)
teapot_install_page(docs/stencil.md docs)
teapot_install_page(docs/exercises.md docs)
teapot_install_page(docs/performance.md docs)
# The exercises' pictures, and the reference answers in a folder of their own.
install(DIRECTORY docs/exercises DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A distribution carries the licence in its own copyright file: a package build (debhelper's
# build type None) leaves it out by default, a plain install has it.
if(CMAKE_BUILD_TYPE STREQUAL "None")
  set(teapotLicenseByDefault OFF)
else()
  set(teapotLicenseByDefault ON)
endif()
option(TEAPOT_INSTALL_LICENSE "Install LICENSE into the documentation folder" ${teapotLicenseByDefault})
if(TEAPOT_INSTALL_LICENSE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
endif()
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png" PATTERN "*.svg"
        PATTERN "icon-*" EXCLUDE)
install(DIRECTORY src DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
