#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make clean: removes the build folders named, each within its own file system only, and none
# that has anything mounted below it: such a folder (a root that an older version of the
# scripts left mounted, say) is named with its mount points and left alone.
#   scripts/clean.sh FOLDER...
set -euo pipefail
# shellcheck source=scripts/folders.sh
. "$(dirname "$0")/folders.sh"
status=0
for folder in "$@"; do
    remove_tree "$folder" || status=1
done
exit "$status"
