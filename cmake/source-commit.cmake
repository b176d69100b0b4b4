# SPDX-License-Identifier: MIT
# The commit a source tarball was made from: git archive writes it in here (export-subst in
# .gitattributes), so that a build without git knows its version and time stamp. In a git work
# tree the placeholders stay as they are, and cmake/version.cmake asks git instead.
set(teapotArchivedCommit "$Format:%H$")
set(teapotArchivedCommitTime "$Format:%ct$")
