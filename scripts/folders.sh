# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Deleting only what the project made. A build folder is never emptied across a mount point,
# and a script's working folder is one the project's scripts made and marked, never a folder
# that merely happens to be handed to them. Sourced by the bash scripts that remove folders.

# Indents what it reads by four spaces, for lists inside a message.
indent() { sed 's/^/    /'; }

# Prints the mount points at or below FOLDER, one a line, as this process sees them.
mounts_below() {
    local folder
    folder=$(realpath -m -- "$1")
    # findmnt's raw list writes a space in a mount point as \x20; the folder is compared as such.
    findmnt --raw --noheadings --output TARGET |
        awk -v folder="${folder// /\\x20}" '$0 == folder || index($0, folder "/") == 1 { gsub(/\\x20/, " "); print }'
}

# remove_tree FOLDER: removes FOLDER and all below it, never crossing into another file system,
# and refuses (naming them) when anything is mounted at or below it: what a mount shows is not
# the folder's to delete.
remove_tree() {
    local folder=$1 points
    [ -e "$folder" ] || [ -L "$folder" ] || return 0
    points=$(mounts_below "$folder")
    if [ -n "$points" ]; then
        echo "refusing to remove $folder: something is mounted below it:" >&2
        indent <<< "$points" >&2
        echo "unmount it (umount -R on each point above), then try again" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$folder"
}

# own_folder FOLDER: makes FOLDER as a working folder of the project's scripts, or accepts it
# when they made it, empty or not. A folder that holds files and no such mark is refused, so that
# a script handed, say, the home folder never deletes what it finds there.
own_folder() {
    local folder=$1
    local mark="$folder/.teapot-stencil-folder"
    if [ -d "$folder" ] && [ ! -e "$mark" ] && [ -n "$(ls -A -- "$folder")" ]; then
        echo "$folder already holds files that teapot-stencil's scripts did not make: give a new or" \
            "empty folder (an old build folder of this project can be removed by hand)" >&2
        return 1
    fi
    mkdir -p -- "$folder"
    echo "made by teapot-stencil's scripts, which may delete what is in this folder" > "$mark"
}
