# SPDX-License-Identifier: MIT
# The version every artefact carries, and the time stamp builds and packages use, read from
# CHANGELOG.md and the commit the source comes from.
#
# CHANGELOG.md's top section names the version: "## 1.2.0 (2027-03-01)" is release 1.2.0 of
# that day. While the top section is "## Unreleased", the source is a snapshot after the release
# below it, and its version says so: 1.0.0+git20261223.f4925ed is the commit f4925ed of
# 23 December 2026, after 1.0.0, and sorts after 1.0.0 and before any later release.
#
# The commit comes from cmake/source-commit.cmake, which git archive fills in, or else from git
# itself when the source folder is the top of a git work tree. SOURCE_DATE_EPOCH, when set,
# is the time stamp; otherwise the commit's time, and without a commit the release's date.
#
# Sets TEAPOT_VERSION (the whole version), TEAPOT_RELEASE_VERSION (the release it is or follows:
# three numbers, for project()), TEAPOT_SNAPSHOT (whether it is a snapshot), TEAPOT_COMMIT (the
# short commit id, or empty), TEAPOT_RELEASE_DATE (the release's YYYY-MM-DD),
# TEAPOT_VERSION_SUMMARY (a line that says what the version is), TEAPOT_RELEASES (every release
# CHANGELOG.md has, newest first, as X.Y.Z=YYYY-MM-DD) and TEAPOT_SOURCE_DATE_EPOCH. With -P it prints one of them, the version unless asked for another:
#   cmake [-DPRINT=SOURCE_DATE_EPOCH|SNAPSHOT|RELEASE_VERSION] -P cmake/version.cmake

get_filename_component(teapotSourceDir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# WHEN (as GNU date reads it: "2026-12-22", "@1798062148") in UTC, in the C locale, as FORMAT
# ("+%Y%m%d", or -R for a Debian changelog) says.
function(teapot_utc_date result when format)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C date -u -d "${when}" "${format}"
                  OUTPUT_VARIABLE printed RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "date -u -d '${when}' ${format} failed (${failed}): the build needs GNU date")
  endif()
  set(${result} "${printed}" PARENT_SCOPE)
endfunction()

file(STRINGS "${teapotSourceDir}/CHANGELOG.md" teapotHeadings REGEX "^## ")
if(NOT teapotHeadings)
  message(FATAL_ERROR "CHANGELOG.md has no '## ' section to take the version from")
endif()
list(GET teapotHeadings 0 teapotTopHeading)
set(TEAPOT_SNAPSHOT OFF)
if(teapotTopHeading STREQUAL "## Unreleased")
  set(TEAPOT_SNAPSHOT ON)
  list(LENGTH teapotHeadings teapotHeadingCount)
  if(teapotHeadingCount LESS 2)
    message(FATAL_ERROR "CHANGELOG.md has an Unreleased section but no release below it")
  endif()
  list(GET teapotHeadings 1 teapotReleaseHeading)
else()
  set(teapotReleaseHeading "${teapotTopHeading}")
endif()
set(teapotReleasePattern "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
if(NOT teapotReleaseHeading MATCHES "${teapotReleasePattern}")
  message(FATAL_ERROR "CHANGELOG.md: '${teapotReleaseHeading}' is not a release heading "
                      "'## X.Y.Z (YYYY-MM-DD)' (only the top section may be '## Unreleased')")
endif()
set(TEAPOT_RELEASE_VERSION "${CMAKE_MATCH_1}")
set(TEAPOT_RELEASE_DATE "${CMAKE_MATCH_2}")
# Every release, for the AppStream metadata; a heading that starts like one must be one.
set(TEAPOT_RELEASES "")
foreach(heading IN LISTS teapotHeadings)
  if(heading MATCHES "^## [0-9]")
    if(NOT heading MATCHES "${teapotReleasePattern}")
      message(FATAL_ERROR "CHANGELOG.md: '${heading}' is not a release heading '## X.Y.Z (YYYY-MM-DD)'")
    endif()
    list(APPEND TEAPOT_RELEASES "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  endif()
endforeach()

# The commit: as git archive wrote it into the source, or from git.
include("${CMAKE_CURRENT_LIST_DIR}/source-commit.cmake")
set(teapotCommitTime "")
set(TEAPOT_COMMIT "")
if(teapotArchivedCommit MATCHES "^[0-9a-f]+$" AND teapotArchivedCommitTime MATCHES "^[0-9]+$")
  set(TEAPOT_COMMIT "${teapotArchivedCommit}")
  set(teapotCommitTime "${teapotArchivedCommitTime}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only a work tree whose top is this source folder: a tarball unpacked inside some other
    # repository is not that repository's commit.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${teapotSourceDir}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE teapotGitTop RESULT_VARIABLE teapotGitFailed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT teapotGitFailed)
      get_filename_component(teapotGitTop "${teapotGitTop}" REALPATH)
      get_filename_component(teapotRealSourceDir "${teapotSourceDir}" REALPATH)
    endif()
    if(NOT teapotGitFailed AND teapotGitTop STREQUAL teapotRealSourceDir)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${teapotSourceDir}" log -1 --format=%H%n%ct
                      OUTPUT_VARIABLE teapotGitCommit RESULT_VARIABLE teapotGitFailed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT teapotGitFailed AND teapotGitCommit MATCHES "^([0-9a-f]+)\n([0-9]+)$")
        set(TEAPOT_COMMIT "${CMAKE_MATCH_1}")
        set(teapotCommitTime "${CMAKE_MATCH_2}")
      endif()
      # A new commit or checkout changes the version, so the build configures itself again.
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${teapotSourceDir}" rev-parse --absolute-git-dir
                      OUTPUT_VARIABLE teapotGitDir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT CMAKE_SCRIPT_MODE_FILE AND EXISTS "${teapotGitDir}/logs/HEAD")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${teapotGitDir}/logs/HEAD")
      endif()
    endif()
  endif()
endif()
if(TEAPOT_COMMIT)
  string(SUBSTRING "${TEAPOT_COMMIT}" 0 7 TEAPOT_COMMIT)
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${teapotSourceDir}/CHANGELOG.md")
endif()

# The date in a snapshot's version is its commit's, in UTC, whatever SOURCE_DATE_EPOCH says.
if(TEAPOT_SNAPSHOT)
  if(TEAPOT_COMMIT)
    teapot_utc_date(teapotCommitDay "@${teapotCommitTime}" +%Y%m%d)
    set(TEAPOT_VERSION "${TEAPOT_RELEASE_VERSION}+git${teapotCommitDay}.${TEAPOT_COMMIT}")
    set(TEAPOT_VERSION_SUMMARY "Snapshot of commit ${TEAPOT_COMMIT}, after release ${TEAPOT_RELEASE_VERSION}")
  else()
    # Neither git archive nor git said which commit this is.
    set(TEAPOT_VERSION "${TEAPOT_RELEASE_VERSION}+snapshot")
    set(TEAPOT_VERSION_SUMMARY "Snapshot after release ${TEAPOT_RELEASE_VERSION}")
  endif()
else()
  set(TEAPOT_VERSION "${TEAPOT_RELEASE_VERSION}")
  set(TEAPOT_VERSION_SUMMARY "Release ${TEAPOT_RELEASE_VERSION}")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds")
  endif()
  set(TEAPOT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
elseif(teapotCommitTime)
  set(TEAPOT_SOURCE_DATE_EPOCH "${teapotCommitTime}")
else()
  teapot_utc_date(TEAPOT_SOURCE_DATE_EPOCH "${TEAPOT_RELEASE_DATE}" +%s)
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT PRINT)
    set(PRINT VERSION)
  endif()
  if(NOT DEFINED TEAPOT_${PRINT})
    message(FATAL_ERROR "PRINT is VERSION, SOURCE_DATE_EPOCH, SNAPSHOT or RELEASE_VERSION, not '${PRINT}'")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${TEAPOT_${PRINT}}")
endif()
