# SPDX-License-Identifier: MIT
# The documentation as installed, so that it reads whole there: the README with its pictures,
# the lesson and the exercises with theirs, the changelog, and the program's own sources under
# examples/, which the pages link to. Links into the source tree lead to examples/; links to
# what is not installed (the developer notes, and LICENSE, which a Debian package carries in its
# copyright file instead) become plain text. Where cmark-gfm is found (TEAPOT_HTML_DOCS), the
# pages are installed as HTML, which a browser reads with its pictures and links, and which a
# Debian package's dh_compress leaves as it is (it would compress Markdown pages, and break the
# links between them); the changelog stays Markdown too, as Debian's tools expect an upstream
# changelog to be.
find_program(TEAPOT_CMARK_GFM cmark-gfm)
if(TEAPOT_CMARK_GFM)
  set(teapotHtmlByDefault ON)
else()
  set(teapotHtmlByDefault OFF)
endif()
option(TEAPOT_HTML_DOCS "Install the documentation's pages as HTML (needs cmark-gfm), not as Markdown" ${teapotHtmlByDefault})
if(TEAPOT_HTML_DOCS AND NOT TEAPOT_CMARK_GFM)
  message(FATAL_ERROR "TEAPOT_HTML_DOCS needs cmark-gfm, which was not found (the Debian package cmark-gfm)")
endif()
set(teapotHtmlPages "")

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
  # The exercises' reference answers stay in the source.
  string(REGEX REPLACE "\\[([^]]*)\\]\\((docs/)?exercises/answers/[^)]*\\)" "\\1" text "${text}")
  # Written through a copy that is replaced only when it changes, so that an unchanged page is
  # not installed again.
  get_filename_component(name "${page}" NAME)
  set(installed "${PROJECT_BINARY_DIR}/installed/${page}")
  file(WRITE "${installed}.new" "${text}")
  configure_file("${installed}.new" "${installed}" COPYONLY)
  if(TEAPOT_HTML_DOCS)
    string(REGEX REPLACE "\\.md$" ".html" html "${installed}")
    add_custom_command(OUTPUT "${html}"
      COMMAND "${CMAKE_COMMAND}" "-DCMARK=${TEAPOT_CMARK_GFM}" "-DMARKDOWN=${installed}" "-DHTML=${html}"
              -P "${PROJECT_SOURCE_DIR}/packaging/html_page.cmake"
      DEPENDS "${installed}" "${PROJECT_SOURCE_DIR}/packaging/html_page.cmake"
      COMMENT "The installed ${page} as HTML" VERBATIM)
    set(teapotHtmlPages ${teapotHtmlPages} "${html}" PARENT_SCOPE)
    install(FILES "${html}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${destination}")
  else()
    install(FILES "${installed}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${destination}")
  endif()
endfunction()

teapot_install_page(README.md .)
teapot_install_page(docs/stencil.md docs)
teapot_install_page(docs/exercises.md docs)
teapot_install_page(docs/performance.md docs)
if(TEAPOT_HTML_DOCS)
  teapot_install_page(CHANGELOG.md .)
endif()
# The pages as HTML, which the install needs made (none when they are installed as Markdown).
add_custom_target(teapot_html_docs ALL DEPENDS ${teapotHtmlPages})
# The frame page and its index of frames, which open from the disk as they are; their links to
# the lesson and the exercises lead to them as installed.
foreach(teapotFramePageName index.html frames.html)
  file(READ "${PROJECT_SOURCE_DIR}/docs/frame/${teapotFramePageName}" teapotFramePage)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/frame/${teapotFramePageName}")
  if(TEAPOT_HTML_DOCS)
    string(REPLACE "href=\"../stencil.md\"" "href=\"../stencil.html\"" teapotFramePage "${teapotFramePage}")
    string(REPLACE "href=\"../exercises.md\"" "href=\"../exercises.html\"" teapotFramePage "${teapotFramePage}")
  endif()
  # The reference answers and their frames stay in the source: the installed index lists none.
  string(REGEX REPLACE "    <li><a href=\"index.html\\?answer=[0-9]+\">[^\n]*</li>\n" "" teapotFramePage "${teapotFramePage}")
  file(WRITE "${PROJECT_BINARY_DIR}/installed/docs/frame/${teapotFramePageName}.new" "${teapotFramePage}")
  configure_file("${PROJECT_BINARY_DIR}/installed/docs/frame/${teapotFramePageName}.new"
                 "${PROJECT_BINARY_DIR}/installed/docs/frame/${teapotFramePageName}" COPYONLY)
endforeach()
install(FILES "${PROJECT_BINARY_DIR}/installed/docs/frame/index.html" "${PROJECT_BINARY_DIR}/installed/docs/frame/frames.html"
              docs/frame/page.css docs/frame/page.js docs/frame/frame-data.js
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/frame)
# The exercises' pictures; the reference answers stay in the source (a teacher hands out the
# handout without them), and so do the answers' own frame pages.
install(DIRECTORY docs/exercises DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PATTERN answers EXCLUDE)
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
