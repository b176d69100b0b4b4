# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Deleting and writing only what the project made. A build folder is never emptied across a
# mountpoint; a script's working folder is one the project's scripts made and marked, never a
# folder that merely happens to be handed to them; a file a script writes is made afresh, so
# that a symbolic link planted where it goes is replaced, not written through. Sourced by the
# bash scripts that remove folders or write files.

# Indents what it reads by four spaces, for lists inside a message.
indent() { sed 's/^/    /'; }

# mounts_below FOLDER: prints the mountpoints at or below FOLDER, one a line, as this process
# sees them. findmnt's raw list writes a backslash, a space, a tab and a line end in a
# mountpoint as \x5c, \x20, \x09 and \x0a: the folder is written the same way and compared as it is
# (through the environment, since awk -v would undo the escapes), and the points found are
# written back plainly.
mounts_below() {
    local folder point
    folder=$(realpath -m -- "$1")
    folder=${folder//\\/\\x5c}
    folder=${folder// /\\x20}
    folder=${folder//$'\t'/\\x09}
    folder=${folder//$'\n'/\\x0a}
    findmnt --raw --noheadings --output TARGET |
        folder=$folder awk '$0 == ENVIRON["folder"] || index($0, ENVIRON["folder"] "/") == 1' |
        while IFS= read -r point; do printf '%b\n' "$point"; done
}

# remove_tree FOLDER: removes FOLDER and all below it, never crossing into another file system,
# and refuses (naming them) when anything is mounted at or below it: what is mounted there is not
# the folder's to delete. What an unprivileged root left there (a run killed before it could
# clean up) belongs to the user's subordinate ids; it is removed from a user namespace that
# maps them, as the tool that made it would have.
remove_tree() {
    local folder=$1 points
    [ -e "$folder" ] || [ -L "$folder" ] || return 0
    points=$(mounts_below "$folder")
    if [ -n "$points" ]; then
        echo "refusing to remove $folder: something is mounted below it:" >&2
        indent <<< "$points" >&2
        echo "once nothing is mounted there any more, try again" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$folder" 2> /dev/null && return 0
    if [ "$(id -u)" -ne 0 ] && unshare --user --map-root-user --map-auto true 2> /dev/null; then
        unshare --user --map-root-user --map-auto rm -rf --one-file-system -- "$folder" && return 0
    fi
    rm -rf --one-file-system -- "$folder"
}

# new_file FILE: makes FILE an empty regular file of its own: whatever was there (a file, or a
# symbolic link planted to make the script write elsewhere) is removed first, never followed,
# and the file is made only where nothing is (O_EXCL, which a link also fails).
new_file() {
    rm -f -- "$1" || return 1
    (set -o noclobber && : > "$1") 2> /dev/null || { echo "cannot make $1 afresh: something else is there" >&2; return 1; }
}

# own_folder FOLDER: makes FOLDER as a working folder of the project's scripts, or accepts it
# when they made it, empty or not. A folder that holds files and no such mark is refused, so that
# a script handed, say, the home folder never deletes what it finds there; so is a folder, or a
# mark, that is a symbolic link.
own_folder() {
    local folder=$1
    local mark="$folder/.teapot-stencil-folder"
    if [ -L "$folder" ]; then
        echo "$folder is a symbolic link; teapot-stencil's scripts work only in a folder of their own" >&2
        return 1
    fi
    if [ -L "$mark" ] || { [ -e "$mark" ] && [ ! -f "$mark" ]; }; then
        echo "$folder holds a $mark that teapot-stencil's scripts did not make; they leave the folder alone" >&2
        return 1
    fi
    if [ -d "$folder" ] && [ ! -f "$mark" ] && [ -n "$(ls -A -- "$folder")" ]; then
        echo "$folder already holds files that teapot-stencil's scripts did not make: give a new or" \
            "empty folder (an old build folder of this project can be removed by hand)" >&2
        return 1
    fi
    mkdir -p -- "$folder"
    [ -f "$mark" ] && return 0
    # Made only where nothing is; another run making the same folder at the same time may win.
    (set -o noclobber && echo "made by teapot-stencil's scripts, which may delete what is in this folder" > "$mark") \
        2> /dev/null || { [ -f "$mark" ] && [ ! -L "$mark" ]; } || { echo "cannot mark $folder as the scripts' own" >&2; return 1; }
}

# made_by_this_tree FOLDER SOURCE: whether FOLDER is one that the builds of the source tree SOURCE
# made, which make clean may remove: a build folder whose CMakeCache.txt records SOURCE as the
# tree it builds (CMAKE_HOME_DIRECTORY, both compared as canonical paths; an in-source cache in
# SOURCE itself records SOURCE too), or a working folder of the project's scripts (own_folder's
# mark), each a regular file at its top. Never SOURCE itself or a folder above it, never a folder
# reached through a symbolic link at any point of its path: its trailing slashes are stripped
# first, since "link/" is no link to test -L but leads through one. When FOLDER is not one, it
# says why on standard output.
made_by_this_tree() {
    local folder=$1 source rest part path="" real cache line home=""
    source=$(realpath -e -- "$2") || { echo "its source tree $2 cannot be found"; return 1; }
    while [[ $folder == */ && $folder != / ]]; do folder=${folder%/}; done
    [[ $folder == /* ]] || folder=$(pwd -P)/$folder
    rest=${folder#/}
    while [ -n "$rest" ]; do
        part=${rest%%/*}
        if [[ $rest == */* ]]; then rest=${rest#*/}; else rest=""; fi
        [ -n "$part" ] || continue
        path=$path/$part
        if [ -L "$path" ]; then
            echo "its path leads through a symbolic link, $path"
            return 1
        fi
    done
    [ -d "$folder" ] || { echo "it is no folder"; return 1; }
    real=$(realpath -e -- "$folder") || { echo "it cannot be found"; return 1; }
    if [ "$real" = "$source" ]; then
        echo "it is this project's source tree"
        return 1
    fi
    if [ "$real" = / ] || [[ $source == "$real"/* ]]; then
        echo "it holds this project's source tree, $source"
        return 1
    fi
    if [ -f "$folder/.teapot-stencil-folder" ] && [ ! -L "$folder/.teapot-stencil-folder" ]; then
        return 0
    fi
    cache=$folder/CMakeCache.txt
    if [ ! -f "$cache" ] || [ -L "$cache" ]; then
        echo "it holds no CMakeCache.txt, nor the mark of this project's scripts, at its top"
        return 1
    fi
    while IFS= read -r line; do
        if [[ $line == CMAKE_HOME_DIRECTORY:INTERNAL=* ]]; then
            home=${line#*=}
            break
        fi
    done < "$cache"
    if [ -n "$home" ] && real=$(realpath -e -- "$home" 2> /dev/null) && [ "$real" = "$source" ]; then
        return 0
    fi
    echo "its CMakeCache.txt is no build of this source tree, $source (it records ${home:-no source tree})"
    return 1
}
