#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-reproducible: makes the release of the current commit twice, from two clones that
# differ in everything a build should not depend on, and compares the two SHA256SUMS. The first
# is built in FOLDER on its file system, in UTC, in the C.UTF-8 locale, under umask 022; the
# second under a longer path on a tmpfs of its own (bubblewrap's, in a namespace of its own, so
# that nothing is mounted on the machine and nothing outlives the run), in Tokyo's time zone,
# in a French locale, under umask 002 and with the clock 400 days ahead. On a difference it
# names the artefacts that differ and, where diffoscope is installed, shows how, and keeps the
# second build's artefacts in FOLDER/second-release.
#   scripts/test-reproducible.sh FOLDER
# FOLDER is the script's own: new, empty, or one it made before; any other is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/folders.sh
. scripts/folders.sh
[ $# -eq 1 ] || { echo "usage: scripts/test-reproducible.sh FOLDER" >&2; exit 2; }
own_folder "$1"
work=$(cd "$1" && pwd)
say() { echo "reproducible: $*"; }
command -v bwrap > /dev/null || { say "bubblewrap is missing (scripts/setup.sh reproducible installs it)" >&2; exit 1; }

commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    say "the work tree has changes that are not committed; testing commit $(git rev-parse --short HEAD) without them"

for folder in first second second-release on-tmpfs locales given-epoch; do
    remove_tree "$work/$folder"
done
first_clone=$work/first/teapot-stencil
git clone --quiet --no-local --no-checkout "$PWD" "$first_clone"
git -C "$first_clone" checkout --quiet --detach "$commit"

# The French locale, compiled into a private folder: nothing on the machine changes.
mkdir -p "$work/locales"
french=C.UTF-8
if localedef -i fr_FR -f UTF-8 "$work/locales/fr_FR.UTF-8" 2> "$work/localedef.log"; then
    french=fr_FR.UTF-8
else
    say "could not compile the French locale (the locales package has its sources); the second build uses C.UTF-8"
fi

# Each build says where its log is when it fails.
build() {
    name=$1
    shift
    say "building the $name release ($*)"
    if ! "$@" > "$work/$name.log" 2>&1; then
        tail -n 30 "$work/$name.log" >&2
        say "the $name build failed; its whole log is $work/$name.log" >&2
        exit 1
    fi
}
# shellcheck disable=SC2016  # $0 and $1 are the inner shell's
build first env TZ=UTC LC_ALL=C.UTF-8 sh -c 'umask 022 && exec "$0" "$1"' \
    "$first_clone/scripts/release.sh" "$work/first/release"
# The second build on a tmpfs that only its namespace sees, at on-tmpfs: cloned there, built,
# and its artefacts copied out to second-release before the namespace, and the tmpfs, end.
# faketime moves the clock for every process of the build (the clone is made before); FAKE_UTIME
# has it give "now" to a file whose time is set to now (dpkg-source does that as it unpacks
# freeglut), which it otherwise refuses.
mkdir -p "$work/on-tmpfs" "$work/second-release"
# shellcheck disable=SC2016  # the inner shell's
build second bwrap --dev-bind / / --tmpfs "$work/on-tmpfs" --die-with-parent -- env SOURCE="$PWD" COMMIT="$commit" \
    CLONE="$work/on-tmpfs/a/longer/path/to/a/second/teapot-stencil" OUT="$work/second-release" \
    LOCPATH="$work/locales" LANGUAGE="$french" sh -c '
        git clone --quiet --no-local --no-checkout "$SOURCE" "$CLONE" &&
        git -C "$CLONE" checkout --quiet --detach "$COMMIT" &&
        env LC_ALL="$LANGUAGE" TZ=Asia/Tokyo FAKE_UTIME=1 faketime -f "+400d" sh -c "umask 002 && exec \"\$0\" \"\$1\"" \
            "$CLONE/scripts/release.sh" "$CLONE/../release" &&
        cp "$CLONE/../release/SHA256SUMS" "$CLONE/../release"/teapot-stencil[-_]* "$OUT/"'
second=$work/second-release

first_sums=$work/first/release/SHA256SUMS
second_sums=$second/SHA256SUMS
# Two empty lists would be the same too: each must name the three artefacts.
for sums in "$first_sums" "$second_sums"; do
    [ "$(grep -c -E '^[0-9a-f]{64}  teapot-stencil[-_]' "$sums")" -eq 3 ] ||
        { say "$sums does not list the three artefacts:" >&2; cat "$sums" >&2; exit 1; }
done
if cmp -s "$first_sums" "$second_sums"; then
    say "the two builds are the same, byte for byte:"
    sed 's/^/    /' "$first_sums"
    # A SOURCE_DATE_EPOCH the packager gives wins over the commit's: the first build's package,
    # made again with one of 14 November 2023, carries that date.
    given=1700000000
    (cd "$work/first/release/work/deb" &&
        SOURCE_DATE_EPOCH=$given cpack -G DEB -B "$work/given-epoch" > "$work/given-epoch.log" 2>&1) ||
        { say "the package could not be made again with a SOURCE_DATE_EPOCH given" >&2; exit 1; }
    dates=$(TZ=UTC find "$work/given-epoch" -maxdepth 1 -name '*.deb' -exec dpkg-deb --contents {} \; | awk '{ print $4 }' | sort -u)
    if [ "$dates" != "2023-11-14" ]; then
        say "with SOURCE_DATE_EPOCH=$given given, the package's files are dated $dates, not 2023-11-14" >&2
        exit 1
    fi
    say "a SOURCE_DATE_EPOCH given wins: the package made again with $given has every file dated 2023-11-14"
    remove_tree "$work/given-epoch"
    exit 0
fi
say "the two builds differ:" >&2
diff "$first_sums" "$second_sums" >&2 || true
# The artefacts by name, and how they differ where diffoscope can say.
sed 's/^[0-9a-f]*  //' "$first_sums" "$second_sums" | sort -u | while read -r artefact; do
    if ! cmp -s "$work/first/release/$artefact" "$second/$artefact"; then
        say "$artefact differs" >&2
        if command -v diffoscope > /dev/null; then
            diffoscope --no-progress "$work/first/release/$artefact" "$second/$artefact" 2>&1 | head -n 60 >&2 || true
        fi
    fi
done
say "the first build's artefacts are in $work/first/release, the second's in $second" >&2
exit 1
