#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make autograder: the zip a teacher uploads to Gradescope as the autograder of one exercise or a
# set. At its top setup.sh and run_autograder (this folder's) and autograder.conf, which names
# the exercises and their packages; below, teapot-stencil/,
# the teacher's tree as the class has it: the commit's files without the reference answers (what
# make handout packs), from which setup.sh builds the checker. The same commit and exercises give
# the same bytes whoever builds it, wherever, whenever: the entries sorted, every time stamp
# SOURCE_DATE_EPOCH (the commit's unless one is given), the modes 0644 and 0755 whatever the
# umask, the times in UTC, no owner or extra time fields.
#   scripts/autograder/make-zip.sh FOLDER "N..."
# FOLDER is the script's own: new, empty, or one it made before; any other is refused.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/folders.sh
. scripts/folders.sh
[ $# -eq 2 ] || { echo "usage: scripts/autograder/make-zip.sh FOLDER \"N...\"" >&2; exit 2; }
say() { echo "autograder: $*"; }
command -v zip > /dev/null || { echo "autograder: zip is missing (scripts/setup.sh autograder installs it)" >&2; exit 1; }

# The exercises, each once, in order; each must be one of docs/exercises.md.
count=$(grep -c '^## [0-9][0-9]*\. ' docs/exercises.md)
exercises=
for number in $2; do
    case $number in
        '' | *[!0-9]* | 0*) echo "autograder: '$number' is no exercise (1 to $count)" >&2; exit 2 ;;
    esac
    [ "$number" -le "$count" ] || { echo "autograder: there is no exercise $number (1 to $count)" >&2; exit 2; }
    exercises+=" $number"
done
exercises=$(tr ' ' '\n' <<< "$exercises" | sed '/^$/d' | sort -n -u | paste -sd ' ')
[ -n "$exercises" ] || { echo "autograder: name an exercise: make autograder N=k, or EXERCISES=\"k...\"" >&2; exit 2; }

own_folder "$1"
out=$(cd -- "$1" && pwd)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    say "the work tree has changes that are not committed; the zip holds commit $(git rev-parse --short HEAD) without them"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
case $SOURCE_DATE_EPOCH in '' | *[!0-9]*) echo "autograder: SOURCE_DATE_EPOCH is not a number of seconds" >&2; exit 2 ;; esac
version=$(cmake -P cmake/version.cmake)
name=teapot-stencil-autograder-$version-exercise$([ "$(wc -w <<< "$exercises")" -eq 1 ] || echo s)-${exercises// /-}
umask 022

stage=$out/stage
remove_tree "$stage"
mkdir -p -- "$stage/teapot-stencil"
# The scripts as committed, like the tree.
git archive --format=tar HEAD -- . ':(exclude)docs/exercises/answers' | tar -x -C "$stage/teapot-stencil"
cp -- "$stage/teapot-stencil/scripts/autograder/setup.sh" "$stage/teapot-stencil/scripts/autograder/run_autograder" \
    "$stage/"

# The packages the exercises' check needs, as dependencies apt resolves on the service's Ubuntu:
# the GLUT headers by alternatives, since their package's name changed (freeglut3-dev up to
# Ubuntu 22.04 and Debian 11, libglut-dev after).
packages=$(SETUP_RELEASE=trixie scripts/setup.sh --list exercises | sed 's/^libglut-dev$/libglut-dev | freeglut3-dev/')
{
    echo "# SPDX-License-Identifier: MIT"
    echo "# What make autograder chose for this zip, read by setup.sh and run_autograder."
    echo "exercises='$exercises'"
    echo "# One apt dependency a line, for apt-get satisfy."
    printf "packages='%s'\n" "$packages"
} > "$stage/autograder.conf"

# Modes, times and order fixed, then zipped without the owner's or extra time fields.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -perm -u+x -exec chmod 0755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# An earlier zip of the same exercises goes; the zips of other sets stay.
rm -f -- "$out"/teapot-stencil-autograder-*-exercise-"${exercises// /-}".zip \
    "$out"/teapot-stencil-autograder-*-exercises-"${exercises// /-}".zip
(cd -- "$stage" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort |
    TZ=UTC LC_ALL=C zip -X -D -q -9 -y -@ "$out/$name.zip")
remove_tree "$stage"
new_file "$out/SHA256SUMS"
(cd -- "$out" && sha256sum -- teapot-stencil-autograder-*.zip >> SHA256SUMS)
say "made $out/$name.zip ($(stat -c %s -- "$out/$name.zip") bytes), exercise(s) $exercises: upload it as the" \
    "assignment's autograder (check it here with sha256sum -c SHA256SUMS)"
