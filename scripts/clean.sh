#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make clean: removes the build folders named that this source tree's builds made (CMake's, whose
# CMakeCache.txt records this tree as the one it builds, or a working folder of the project's
# scripts, with their mark), each within its own file system only. A folder they did not make
# (another project's build, a mistyped BUILD_DIR, the home folder, this tree itself or a folder
# above it), one reached through a symbolic link, and one that is a mountpoint or holds one are
# named and left alone, and the run then fails: make clean did not do all it was asked.
#   scripts/clean.sh FOLDER...
set -euo pipefail
# shellcheck source=scripts/folders.sh
. "$(dirname -- "$0")/folders.sh"
source_tree=$(cd -- "$(dirname -- "$0")/.." && pwd -P)
status=0
for folder in "$@"; do
    [ -e "$folder" ] || [ -L "$folder" ] || continue
    # shellcheck disable=SC2310  # it answers by its status and relies on no set -e
    if ! why=$(made_by_this_tree "$folder" "$source_tree"); then
        echo "clean: leaving $folder alone: $why" >&2
        status=1
        continue
    fi
    # shellcheck disable=SC2310  # the same
    remove_tree "$folder" || status=1
done
exit "$status"
