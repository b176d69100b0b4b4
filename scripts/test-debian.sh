#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-debian and make test-arm64: the README's test command on a fresh Debian release, as
# a user there meets it. The current commit's source tarball (what `make release` hands out: git
# archive of the commit, without .git) is unpacked into a root of the release, and a user without
# root runs the make targets there (make test unless others are named), set-up included, with no
# network. The root is mmdebstrap's, made without privileges (scripts/roots.sh), with the
# packages installed that the targets' own set-up lines name, so that their set-up finds nothing
# missing; its tarball is cached in the build folder, and a second run of the same package set
# makes none.
#   scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]   (make test unless others are named)
# RELEASE is a code name: bullseye (11), bookworm (12), trixie (13) or forky (testing).
# ROOT_PHASE=prepare makes the cached root only (CI makes the roots while other work keeps the
# processors busy). ROOT_ARCH=arm64 makes the root for arm64, which runs through the
# distribution's qemu-user-static, and gives make the slower clock of an emulated run
# (TIME_SCALE, 10 unless given).
set -euo pipefail
# shellcheck source=scripts/roots.sh
. "$(dirname -- "$0")/roots.sh"
contain "$@"
cd -- "$(dirname -- "$0")/.."

[ $# -ge 2 ] || { echo "usage: scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]" >&2; exit 2; }
suite=$2
case "$suite" in
    bullseye | bookworm | trixie | forky) ;;
    *) echo "test-debian.sh: unknown release '$suite' (known: bullseye, bookworm, trixie, forky)" >&2; exit 2 ;;
esac
phase=${ROOT_PHASE:-all}
case "$phase" in
    prepare | all) ;;
    *) echo "test-debian.sh: ROOT_PHASE is prepare or all, not '$phase'" >&2; exit 2 ;;
esac
arch=${ROOT_ARCH:-}
[ -z "$arch" ] || [ "$arch" = arm64 ] || { echo "test-debian.sh: ROOT_ARCH is arm64 or empty, not '$arch'" >&2; exit 2; }
own_folder "$1"
build=$(cd -- "$1" && pwd)
name=$suite${arch:+-$arch}
run_name=$name
log=$build/$name.log
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(test)
new_file "$log"

commit=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    stage "the work tree has uncommitted changes; testing commit $commit without them"
stage "the source tarball of commit $commit, without .git"
source_tar=$build/source.tar
new_file "$source_tar"
git archive --format=tar HEAD > "$source_tar"
# The groups the targets' own set-up lines name, as make would run them (make -n), the suite's at
# least; the root has their packages, as this release calls them, and passwd's useradd.
groups=$(make -n "${targets[@]}" 2> /dev/null | sed -n 's|^scripts/setup\.sh\( [a-z0-9 ]*\)$|\1|p' |
    tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' ' || true)
# shellcheck disable=SC2086  # the groups are words
packages=$(SETUP_RELEASE=$suite scripts/setup.sh --list ${groups:-test} | paste -sd ,),passwd
# shellcheck disable=SC2016  # expanded in the hook
root_tarball test "$suite" "$arch" "$packages" 'chroot "$1" useradd --create-home --shell /bin/sh tester'
if [ "$phase" = prepare ]; then
    rm -f -- "$source_tar"
    stage "prepared: the root of $suite for make ${targets[*]} (setup.sh ${groups:-test}) is cached"
    exit 0
fi

# The hooks read what they need from the environment, which mmdebstrap passes to them.
export TEAPOT_CI=${CI:-} TEAPOT_REQUIRED=${TEAPOT_REQUIRE_SUITES:-}
# An emulated machine runs the suite many times slower; its deadlines stretch by as much.
export TEAPOT_TIME_SCALE=1
[ -z "$arch" ] || TEAPOT_TIME_SCALE=${TIME_SCALE:-10}
# shellcheck disable=SC2016  # every hook is expanded by mmdebstrap's shell, "$1" the root
hooks=('mkdir "$1/home/tester/teapot-stencil"'
    "tar-in $(shell_quote "$source_tar") /home/tester/teapot-stencil"
    'chroot "$1" chown -R tester:tester /home/tester/teapot-stencil'
    # What the suite is proven with, for the README's table: read inside the root, by its own shell.
    'chroot "$1" sh -c '\''printf "versions: %s, %s (GCC %s, CMake %s, GLUT %s, Mesa %s)\n" \
        "$(. /etc/os-release && echo "$PRETTY_NAME")" "$(cat /etc/debian_version)" "$(g++ -dumpfullversion)" \
        "$(cmake --version | sed -n "1s/.* //p")" \
        "$(dpkg-query -W -f="\${Version}" libglut3.12 freeglut3 2>/dev/null | sed "s/-.*//")" \
        "$(dpkg-query -W -f="\${Version}" libgl1-mesa-dri | sed "s/-.*//")"'\''')
for target in "${targets[@]}"; do
    # As the user, in a namespace of its own with no network at all (whose abstract X sockets no
    # process of the machine shares), with a plain environment and the variables CI sets.
    # shellcheck disable=SC2016  # as above
    hooks+=("echo 'running make $target WERROR=ON'"
        'unshare --net --fork --kill-child chroot "$1" runuser -u tester -- /usr/bin/env -i HOME=/home/tester \
            USER=tester LOGNAME=tester PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 CI="$TEAPOT_CI" \
            TEAPOT_REQUIRE_SUITES="$TEAPOT_REQUIRED" sh -c '\''cd "$HOME/teapot-stencil" && make "$0" WERROR=ON TIME_SCALE="$1"'\'' \
            '"$(shell_quote "$target")"' "$TEAPOT_TIME_SCALE"')
done
stage "make ${targets[*]} WERROR=ON as a user without root, offline, in a fresh root of $suite${arch:+ for $arch}"
step_status status root_run "$root_tar" "$suite" "$arch" "${hooks[@]}" >> "$log" 2>&1
rm -f -- "$source_tar"
versions=$(sed -n 's/^versions: //p' "$log" | sed -n 1p)
sed -n -e '/tests passed, /p' -e '/^The following tests FAILED/,/^Errors while running/p' "$log" | sed "s/^/$name: /"
if [ "$status" -ne 0 ]; then
    # Without a test summary the set-up or the build failed: its errors, then the log's end.
    if ! grep -q 'tests passed, ' "$log"; then
        grep -E ': error:|^E: |\*\*\* ' "$log" | sed -n 1,20p >&2
        tail -n 15 -- "$log" >&2
    fi
    fail "make ${targets[*]} failed on ${versions:-$suite}"
fi
stage "make ${targets[*]} passed on $versions"
