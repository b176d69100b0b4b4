# SPDX-License-Identifier: MIT
# The version and time stamp cmake/version.cmake reads off CHANGELOG.md and the commit, for
# each kind of source: a snapshot and a release from a tarball git archive filled in, a source
# with neither git nor a filled-in commit, one unpacked inside another project's git work tree,
# SOURCE_DATE_EPOCH given, and the CHANGELOG.md faults it must refuse.
# cmake -DSOURCE_DIR=... -DWORK=... -P version_test.cmake
set(failures "")
file(REMOVE_RECURSE "${WORK}")

set(releasedChangelog "# Changelog\n\n## 1.2.0 (2027-03-01)\n\nNewer.\n\n## 1.0.0 (2026-12-22)\n\nFirst.\n")
set(unreleasedChangelog "# Changelog\n\n## Unreleased\n\n- More.\n\n## 1.0.0 (2026-12-22)\n\nFirst.\n")
# 2026-12-23 21:42:28 UTC, as git archive writes a commit in.
set(archivedCommit "set(teapotArchivedCommit \"f4925ed0123456789abcdef0123456789abcdef0\")\nset(teapotArchivedCommitTime \"1798062148\")\n")
# As a git work tree has it (the source under test may be a tarball, whose own is filled in).
set(unexpandedCommit "set(teapotArchivedCommit \"$Format:%H$\")\nset(teapotArchivedCommitTime \"$Format:%ct$\")\n")

# A source folder FOLDER with the given CHANGELOG.md and source-commit.cmake.
function(make_source folder changelog commit)
  file(MAKE_DIRECTORY "${folder}/cmake")
  file(COPY "${SOURCE_DIR}/cmake/version.cmake" DESTINATION "${folder}/cmake")
  file(WRITE "${folder}/cmake/source-commit.cmake" "${commit}")
  file(WRITE "${folder}/CHANGELOG.md" "${changelog}")
endfunction()

# What cmake -DPRINT=WHAT -P prints for FOLDER, with the environment entries given after it.
function(expect_printed case folder what expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH ${ARGN}
                          "${CMAKE_COMMAND}" -DPRINT=${what} -P "${folder}/cmake/version.cmake"
                  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT printed STREQUAL expected)
    set(failures "${failures}\n  ${case}: ${what} is '${printed}', expected '${expected}' ${errors}" PARENT_SCOPE)
  endif()
endfunction()

# That cmake -P refuses FOLDER, saying MESSAGE.
function(expect_refused case folder message)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "${CMAKE_COMMAND}" -P "${folder}/cmake/version.cmake"
                  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE failed)
  string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
  if(NOT failed OR NOT errors MATCHES "${message}")
    set(failures "${failures}\n  ${case}: expected a refusal saying '${message}', got '${printed}' ${errors}" PARENT_SCOPE)
  endif()
endfunction()

# Unpacked inside some other project's work tree: that project's commit is not this source's.
# Without git (a package build's root may have none) the case cannot be made: it is reported
# as skipped, where CTest reports skips, by the test that runs this script with CASE=work-tree.
if(CASE STREQUAL "work-tree")
  find_program(GIT_COMMAND git)
  if(NOT GIT_COMMAND)
    message("SKIPPED: git is not installed, so no other project's work tree can be made to unpack into")
    return()
  endif()
  make_source("${WORK}/other-project/vendor/teapot" "${unreleasedChangelog}" "${unexpandedCommit}")
  execute_process(COMMAND "${GIT_COMMAND}" init -q "${WORK}/other-project" RESULT_VARIABLE gitFailed)
  execute_process(COMMAND "${GIT_COMMAND}" -C "${WORK}/other-project" -c user.name=Someone -c user.email=someone@example.org
                          commit -q --allow-empty -m "Another project" RESULT_VARIABLE gitFailed)
  if(gitFailed)
    set(failures "${failures}\n  could not make a git work tree to unpack into")
  endif()
  expect_printed("inside another work tree" "${WORK}/other-project/vendor/teapot" VERSION "1.0.0+snapshot")
  if(failures)
    message(FATAL_ERROR "cmake/version.cmake:${failures}")
  endif()
  return()
endif()

make_source("${WORK}/snapshot" "${unreleasedChangelog}" "${archivedCommit}")
expect_printed("snapshot tarball" "${WORK}/snapshot" VERSION "1.0.0+git20261223.f4925ed")
expect_printed("snapshot tarball" "${WORK}/snapshot" SNAPSHOT "ON")
expect_printed("snapshot tarball" "${WORK}/snapshot" SOURCE_DATE_EPOCH "1798062148")
expect_printed("snapshot tarball, SOURCE_DATE_EPOCH given" "${WORK}/snapshot" SOURCE_DATE_EPOCH "1700000000"
               SOURCE_DATE_EPOCH=1700000000)
expect_printed("snapshot tarball, SOURCE_DATE_EPOCH given" "${WORK}/snapshot" VERSION "1.0.0+git20261223.f4925ed"
               SOURCE_DATE_EPOCH=1700000000)

make_source("${WORK}/release" "${releasedChangelog}" "${archivedCommit}")
expect_printed("release tarball" "${WORK}/release" VERSION "1.2.0")
expect_printed("release tarball" "${WORK}/release" SNAPSHOT "OFF")
expect_printed("release tarball" "${WORK}/release" SOURCE_DATE_EPOCH "1798062148")

# No commit anywhere: the release's own day is the time stamp.
make_source("${WORK}/plain" "${releasedChangelog}" "${unexpandedCommit}")
expect_printed("release, no commit" "${WORK}/plain" VERSION "1.2.0")
expect_printed("release, no commit" "${WORK}/plain" SOURCE_DATE_EPOCH "1803859200")
make_source("${WORK}/plain-snapshot" "${unreleasedChangelog}" "${unexpandedCommit}")
expect_printed("snapshot, no commit" "${WORK}/plain-snapshot" VERSION "1.0.0+snapshot")

make_source("${WORK}/only-unreleased" "# Changelog\n\n## Unreleased\n\n- New.\n" "${archivedCommit}")
expect_refused("Unreleased without a release" "${WORK}/only-unreleased" "no release below it")
make_source("${WORK}/undated" "# Changelog\n\n## 1.1.0\n\n- New.\n" "${archivedCommit}")
expect_refused("undated release" "${WORK}/undated" "'## 1.1.0' is not a release heading")
make_source("${WORK}/undated-older" "# Changelog\n\n## 1.2.0 (2027-03-01)\n\n## 1.0.0\n\nFirst.\n" "${archivedCommit}")
expect_refused("undated older release" "${WORK}/undated-older" "'## 1.0.0' is not a release heading")
make_source("${WORK}/no-sections" "# Changelog\n\nNothing yet.\n" "${archivedCommit}")
expect_refused("no sections" "${WORK}/no-sections" "has no '## ' section")
expect_refused("SOURCE_DATE_EPOCH not a number" "${WORK}/release" "SOURCE_DATE_EPOCH is 'yesterday'"
               SOURCE_DATE_EPOCH=yesterday)

if(failures)
  message(FATAL_ERROR "cmake/version.cmake:${failures}")
endif()
