# SPDX-License-Identifier: MIT
# The Debian package: what CPack needs beyond the install rules, the maintainer the packager
# names, the dependencies read off the binary, and the Debian changelog made from CHANGELOG.md.

set(TEAPOT_PACKAGE_CONTACT "" CACHE STRING
    "The package's maintainer, 'Full Name <address>' (make package CONTACT='...')")
set(teapotPlaceholderContact "Unnamed Packager <packager@invalid>")
if(TEAPOT_PACKAGE_CONTACT STREQUAL "")
  set(CPACK_PACKAGE_CONTACT "${teapotPlaceholderContact}")
else()
  set(CPACK_PACKAGE_CONTACT "${TEAPOT_PACKAGE_CONTACT}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demonstration of the OpenGL stencil buffer with a teapot")
set(CPACK_PACKAGE_DESCRIPTION [[
teapot-stencil opens a small OpenGL window and draws a lit gold teapot.
At the press of SPACE it draws the teapot again as a flat black
silhouette through the stencil buffer: a first pass marks the stencil
and depth buffers with colour writes off, a second paints black
wherever the mark is.

The mouse turns the teapot and brings it nearer, the d key cycles
filled, wireframe and point rendering, and a text overlay reports how
many stencil bit-planes the window received. It is meant for learning
and teaching fixed-function OpenGL.]])
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is read off the binary by dpkg-shlibdeps, so it names what the binary really loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TEAPOT_HOMEPAGE}")

# The Debian changelog: one entry, for this version, pointing at CHANGELOG.md. A release's is
# dated as CHANGELOG.md dates it; a snapshot's is UNRELEASED, as Debian marks a version not yet
# released, and dated by its commit.
if(TEAPOT_SNAPSHOT)
  set(teapotChangelogWhen "@${TEAPOT_SOURCE_DATE_EPOCH}")
  set(teapotDistribution UNRELEASED)
else()
  set(teapotChangelogWhen "${TEAPOT_RELEASE_DATE}")
  set(teapotDistribution unstable)
endif()
teapot_utc_date(teapotChangelogDate "${teapotChangelogWhen}" -R)
# The manual page is dated the same, by month.
teapot_utc_date(TEAPOT_MAN_DATE "${teapotChangelogWhen}" "+%B %Y")
configure_file("${PROJECT_SOURCE_DIR}/packaging/teapot-stencil.1.in" teapot-stencil.1 @ONLY)
file(WRITE "${PROJECT_BINARY_DIR}/debian-changelog"
     "teapot-stencil (${TEAPOT_VERSION}) ${teapotDistribution}; urgency=medium\n\n"
     "  * ${TEAPOT_VERSION_SUMMARY}; what changed is in\n"
     "    /usr/share/doc/teapot-stencil/CHANGELOG.md.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${teapotChangelogDate}\n")

find_program(GZIP_COMMAND gzip REQUIRED)
add_custom_command(OUTPUT changelog.gz teapot-stencil.1.gz
  COMMAND "${GZIP_COMMAND}" -9n -c debian-changelog > changelog.gz
  COMMAND "${GZIP_COMMAND}" -9n -c teapot-stencil.1 > teapot-stencil.1.gz
  DEPENDS "${PROJECT_BINARY_DIR}/debian-changelog" "${PROJECT_BINARY_DIR}/teapot-stencil.1"
  WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
  VERBATIM)
add_custom_target(teapot_compressed_docs ALL DEPENDS changelog.gz teapot-stencil.1.gz)
# The Debian changelog and copyright file belong to the package only: a plain cmake --install
# leaves them out, and CPack installs their component beside the default one. The licence is
# in the copyright file, so the package leaves out the plain LICENSE (component licence).
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
# The HTML pages registered with doc-base, which lists them in the system's documentation
# browsers: the lesson and its pages where they are installed as HTML, else the frame page.
set(teapotDocs "/usr/${CMAKE_INSTALL_DOCDIR}")
if(TEAPOT_HTML_DOCS)
  set(teapotDocBaseIndex "${teapotDocs}/docs/stencil.html")
  set(teapotDocBaseFiles "${teapotDocs}/*.html\n ${teapotDocs}/docs/*.html\n ${teapotDocs}/docs/frame/*")
else()
  set(teapotDocBaseIndex "${teapotDocs}/docs/frame/index.html")
  set(teapotDocBaseFiles "${teapotDocs}/docs/frame/*")
endif()
configure_file(packaging/teapot-stencil.doc-base.in teapot-stencil.doc-base @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/teapot-stencil.doc-base" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base
        RENAME teapot-stencil COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
install(FILES "${PROJECT_BINARY_DIR}/teapot-stencil.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A packaged binary carries no compiler notes, as Debian's own strip step leaves it.
find_program(OBJCOPY_COMMAND NAMES "${CMAKE_OBJCOPY}" objcopy)
if(OBJCOPY_COMMAND)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${OBJCOPY_COMMAND}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/teapot-stencil\")
  endif()")
endif()

include(packaging/cpack-common.cmake)
include(CPack)
