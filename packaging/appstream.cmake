# SPDX-License-Identifier: MIT
# The AppStream metadata, installed where software centres look for it, with a release entry for
# every release CHANGELOG.md has, newest first, and the homepage where one is named.
# (cmake/version.cmake read the releases off CHANGELOG.md.)
set(teapotReleaseLines "")
foreach(release IN LISTS TEAPOT_RELEASES)
  string(REPLACE "=" "\" date=\"" release "${release}")
  list(APPEND teapotReleaseLines "    <release version=\"${release}\"/>")
endforeach()
list(JOIN teapotReleaseLines "\n" TEAPOT_APPSTREAM_RELEASES)
# The homepage, named by whoever publishes the program, as the package's maintainer is: software
# centres link to it, and AppStream from 1.0 on warns without one.
if(TEAPOT_HOMEPAGE STREQUAL "")
  set(TEAPOT_APPSTREAM_URL "")
else()
  set(TEAPOT_APPSTREAM_URL "  <url type=\"homepage\">${TEAPOT_HOMEPAGE}</url>\n")
endif()
set(TEAPOT_APPSTREAM_ID org.teapot_stencil.teapot_stencil)
configure_file("${PROJECT_SOURCE_DIR}/packaging/${TEAPOT_APPSTREAM_ID}.metainfo.xml.in"
               "${PROJECT_BINARY_DIR}/${TEAPOT_APPSTREAM_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${TEAPOT_APPSTREAM_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/${TEAPOT_APPSTREAM_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
