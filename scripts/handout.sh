#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make handout: what a teacher gives a class: the commit's sources, the lesson and the exercises
# with their check, without the reference answers (docs/exercises/answers/, the wrong answers
# the suite rejects among them) and without any git history, as one tarball a student unpacks
# and works in (make exercise N=k runs there). git archive of the commit, so the same commit
# gives the same bytes whoever makes it; its SHA256SUMS line beside it.
#   scripts/handout.sh FOLDER
# FOLDER is the script's own: new, empty, or one it made before; any other is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/folders.sh
. scripts/folders.sh
[ $# -eq 1 ] || { echo "usage: scripts/handout.sh FOLDER" >&2; exit 2; }
own_folder "$1"
out=$(cd -- "$1" && pwd)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "handout: the work tree has changes that are not committed; the handout is commit $(git rev-parse --short HEAD) without them"
version=$(cmake -P cmake/version.cmake)
name=teapot-stencil-handout-$version
rm -f -- "$out"/teapot-stencil-handout-*.tar.gz "$out/SHA256SUMS"
new_file "$out/$name.tar.gz"
git archive --format=tar --prefix="$name/" HEAD -- . ':(exclude)docs/exercises/answers' | gzip -9 -n >> "$out/$name.tar.gz"
new_file "$out/SHA256SUMS"
(cd -- "$out" && sha256sum -- "$name.tar.gz" >> SHA256SUMS)
echo "handout: made $out/$name.tar.gz, without the answers and without git history (check it there with sha256sum -c SHA256SUMS)"
