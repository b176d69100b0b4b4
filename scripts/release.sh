#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make release: the release's artefacts, made from the committed source alone, into a folder:
# the source tarball (what git archive of the commit holds), the Debian package and the Windows
# zip, both built from that tarball, and SHA256SUMS over the three. The same commit gives the
# same bytes, wherever, whenever and by whomever it is built on the same system: nothing depends
# on the build's path, time zone, locale or umask, and every time stamp is SOURCE_DATE_EPOCH, the
# commit's unless one is given (the tarball's are always the commit's: git archive writes them).
# make dist (--source) makes the tarball alone, with its line of SHA256SUMS: the same bytes.
#   scripts/release.sh [--source] FOLDER   (CONTACT='Full Name <address>' names the package's
#                                           maintainer, HOMEPAGE='https://...' the homepage)
# FOLDER is the script's own: new, empty, or one it made before (it empties its work folder
# there); any other is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/folders.sh
. scripts/folders.sh
source_only=0
if [ "${1:-}" = --source ]; then
    source_only=1
    shift
fi
[ $# -eq 1 ] || { echo "usage: scripts/release.sh [--source] FOLDER" >&2; exit 2; }
own_folder "$1"
out=$(cd "$1" && pwd)
say() { echo "release: $*"; }

# Only what is committed goes into a release, so a change that is not would be left out of it.
changed=$(git status --porcelain --untracked-files=no)
if [ -n "$changed" ]; then
    echo "release: these files have changes that are not committed; commit or stash them first:" >&2
    indent <<< "$changed" >&2
    exit 1
fi
if [ "$source_only" -eq 0 ]; then
    for tool in strip-nondeterminism dpkg-deb; do
        command -v "$tool" > /dev/null ||
            { echo "release: $tool is missing (scripts/setup.sh release installs it)" >&2; exit 1; }
    done
fi

version=$(cmake -P cmake/version.cmake)
snapshot=$(cmake -DPRINT=SNAPSHOT -P cmake/version.cmake)
name=teapot-stencil-$version
# A packager's own SOURCE_DATE_EPOCH wins; the commit's otherwise.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    say "every time stamp but the tarball's is the SOURCE_DATE_EPOCH given, $SOURCE_DATE_EPOCH"
else
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
fi
export SOURCE_DATE_EPOCH
# Files the builds write are readable by all, as a package's must be, whatever umask the caller has.
umask 022

work=$out/work
remove_tree "$work"
rm -f -- "$out"/teapot-stencil-* "$out"/teapot-stencil_* "$out/SHA256SUMS"
mkdir -p "$work"
log=$work/release.log
new_file "$log"
run_name=release
# shellcheck source=scripts/steps.sh
. scripts/steps.sh

say "source tarball of commit $(git rev-parse --short HEAD)"
new_file "$out/$name.tar.gz"
git archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >> "$out/$name.tar.gz"
new_file "$out/SHA256SUMS"
if [ "$source_only" -eq 1 ]; then
    (cd "$out" && sha256sum -- "$name.tar.gz" >> SHA256SUMS)
    remove_tree "$work"
    say "made $out/$name.tar.gz (check it there with sha256sum -c SHA256SUMS)"
    exit 0
fi
tar -xzf "$out/$name.tar.gz" -C "$work"
source_tree=$work/$name
built_version=$(cmake -P "$source_tree/cmake/version.cmake")
[ "$built_version" = "$version" ] ||
    { echo "release: the tarball calls itself $built_version, the work tree $version" >&2; exit 1; }

say "Debian package, built from the tarball"
quietly cmake -S "$source_tree" -B "$work/deb" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEAPOT_BUILD_TESTS=OFF \
    -DTEAPOT_PACKAGE_CONTACT="${CONTACT:-}" -DTEAPOT_HOMEPAGE="${HOMEPAGE:-}"
# JOBS (make's JOBS=N) sets how many compilers run at once; every processor otherwise.
quietly cmake --build "$work/deb" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$work/deb" && cpack -G DEB -B "$work/deb-package") >> "$log" 2>&1 ||
    { tail -n 30 "$log" >&2; echo "release: cpack failed; the whole log is $log" >&2; exit 1; }
grep -F 'placeholder maintainer' "$log" | sed 's/^-- /release: /' || true
[ -n "${HOMEPAGE:-}" ] ||
    say "no HOMEPAGE given: the package and its AppStream metadata name no homepage (AppStream 1.0 warns)"
cp "$work/deb-package/teapot-stencil_${version}_"*.deb "$out/"

say "Windows zip, built from the tarball"
quietly "$source_tree/scripts/build-windows.sh" "$work/windows"
cp "$work/windows/$name-windows-x86_64.zip" "$out/"

cd "$out"
sha256sum -- "$name.tar.gz" teapot-stencil_*.deb "$name-windows-x86_64.zip" >> SHA256SUMS
say "made in $out (check them there with sha256sum -c SHA256SUMS):"
sed 's/^[0-9a-f]*  /    /' SHA256SUMS
if [ "$snapshot" = ON ]; then
    release=$(cmake -DPRINT=RELEASE_VERSION -P "$source_tree/cmake/version.cmake")
    say "$version is a snapshot after release $release: CHANGELOG.md's top section is"
    say "\"Unreleased\". Give it a version and date, '## X.Y.Z (YYYY-MM-DD)', to make a release."
fi
