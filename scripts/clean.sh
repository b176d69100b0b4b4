#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make clean: removes the build folders named that the project made (CMake's, with its
# CMakeCache.txt at the top, or a working folder of the project's scripts, with their mark), each
# within its own file system only. A folder it did not make (a mistyped BUILD_DIR, the home
# folder), a symbolic link, and a folder with anything mounted below it are named and left alone.
#   scripts/clean.sh FOLDER...
set -euo pipefail
# shellcheck source=scripts/folders.sh
. "$(dirname "$0")/folders.sh"
status=0
for folder in "$@"; do
    [ -e "$folder" ] || [ -L "$folder" ] || continue
    if ! made_by_the_project "$folder"; then
        echo "clean: leaving $folder alone: it is no build folder of this project (no CMakeCache.txt or" \
            "mark of its scripts at its top)" >&2
        status=1
        continue
    fi
    remove_tree "$folder" || status=1
done
exit "$status"
