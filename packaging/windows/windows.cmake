# SPDX-License-Identifier: MIT
# The Windows zip, laid out for someone who only unzips it: the self-contained
# teapot-stencil.exe at the top with a README.txt written for Windows users, the licence, the
# third-party notices and the changelog as text files with Windows line ends, the program's
# source, and the lesson, its frame page, and the exercises with their pictures and answers.
install(TARGETS teapot-stencil RUNTIME DESTINATION .)

# The icon, version information and application manifest, compiled into the .exe. The icon is
# put together from the program's own icon pictures (make screenshots draws them).
set(TEAPOT_ICON "${PROJECT_BINARY_DIR}/windows-resources/teapot-stencil.ico")
set(teapotIconPictures "")
foreach(size 16 24 32 48 256)
  list(APPEND teapotIconPictures "${PROJECT_SOURCE_DIR}/docs/images/icon-${size}.png")
endforeach()
find_program(TEAPOT_BASH bash REQUIRED)
add_custom_command(OUTPUT "${TEAPOT_ICON}"
  COMMAND "${TEAPOT_BASH}" "${PROJECT_SOURCE_DIR}/scripts/make-ico.sh" "${TEAPOT_ICON}" ${teapotIconPictures}
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make-ico.sh" ${teapotIconPictures}
  VERBATIM)
# Windows versions are four numbers: a release's fourth is 0, a snapshot's the days since the
# release it follows (at least 1), and a snapshot is marked as a pre-release besides. The
# version texts are the whole version.
if(TEAPOT_SNAPSHOT)
  teapot_utc_date(teapotReleaseEpoch "${TEAPOT_RELEASE_DATE}" +%s)
  math(EXPR teapotSnapshotDays "(${TEAPOT_SOURCE_DATE_EPOCH} - ${teapotReleaseEpoch}) / 86400")
  if(teapotSnapshotDays LESS 1)
    set(teapotSnapshotDays 1)
  elseif(teapotSnapshotDays GREATER 65535)
    set(teapotSnapshotDays 65535)
  endif()
  set(TEAPOT_VERSION_FOURTH ${teapotSnapshotDays})
  set(TEAPOT_FILE_FLAGS VS_FF_PRERELEASE)
else()
  set(TEAPOT_VERSION_FOURTH 0)
  set(TEAPOT_FILE_FLAGS 0)
endif()
set(TEAPOT_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${TEAPOT_VERSION_FOURTH}")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/teapot-stencil.manifest" windows-resources/teapot-stencil.manifest @ONLY)
set(TEAPOT_MANIFEST "${PROJECT_BINARY_DIR}/windows-resources/teapot-stencil.manifest")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/teapot-stencil.rc.in" windows-resources/teapot-stencil.rc @ONLY)
enable_language(RC)
target_sources(teapot-stencil PRIVATE "${PROJECT_BINARY_DIR}/windows-resources/teapot-stencil.rc")
set_source_files_properties("${PROJECT_BINARY_DIR}/windows-resources/teapot-stencil.rc" PROPERTIES
  OBJECT_DEPENDS "${TEAPOT_ICON};${TEAPOT_MANIFEST}")

# Text files with CRLF line ends, so that every Windows editor shows their lines.
function(teapot_windows_text source name)
  file(READ "${source}" text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${PROJECT_BINARY_DIR}/windows-zip/${name}" "${text}")
  install(FILES "${PROJECT_BINARY_DIR}/windows-zip/${name}" DESTINATION .)
endfunction()
string(LENGTH "teapot-stencil ${TEAPOT_VERSION} for Windows" teapotTitleLength)
string(REPEAT "=" ${teapotTitleLength} TEAPOT_TITLE_RULE)
teapot_windows_text("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt" README.txt)
teapot_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" LICENSE.txt)
teapot_windows_text("${PROJECT_SOURCE_DIR}/CHANGELOG.md" CHANGELOG.txt)
# Made by scripts/windows-notices.sh from the third-party sources the build used.
set(TEAPOT_WINDOWS_NOTICES "" CACHE FILEPATH "THIRD-PARTY-NOTICES.txt for the zip (make windows makes it)")
if(TEAPOT_WINDOWS_NOTICES)
  install(FILES "${TEAPOT_WINDOWS_NOTICES}" DESTINATION . RENAME THIRD-PARTY-NOTICES.txt)
endif()
# The source and the lesson beside it, whose links lead into src\.
install(DIRECTORY src DESTINATION .)
install(FILES docs/stencil.md docs/exercises.md DESTINATION docs)
install(DIRECTORY docs/exercises DESTINATION docs)
install(DIRECTORY docs/frame DESTINATION docs)
install(DIRECTORY docs/images DESTINATION docs FILES_MATCHING PATTERN "*.png" PATTERN "*.svg" PATTERN "icon-*" EXCLUDE
        PATTERN "frame-gaps.png" EXCLUDE)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME windows-x86_64)
include(packaging/cpack-common.cmake)
include(CPack)
