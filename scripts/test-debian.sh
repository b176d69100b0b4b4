#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-debian and make test-arm64: the README's test command on a fresh Debian release, as
# a new user there meets it. A minimal root of the release is made with debootstrap in the build
# folder, from the package source this machine already uses; the current commit's source
# tarball (what `make release` hands out: git archive of the commit, without .git) is unpacked
# into it, and a user with sudo runs `make test` there, so that the project's own set-up script
# installs everything. The packages come first, with the network; the tests then run in a
# network namespace of their own, because a chroot shares the machine's abstract X sockets and
# a display number picked inside could meet one outside. The root's life cycle is
# scripts/debian-root.sh's: its mounts and processes cannot outlive the script, and the root is
# gone afterwards, also after a failure or an interruption. The machine's own apt set-up is
# never touched.
#   scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]   (make test unless others are named)
# RELEASE is a code name: bullseye (11), bookworm (12), trixie (13) or forky (testing). The
# target `ci` runs the whole of .ci/run in the root instead, in a clone of the commit (it makes
# releases from git), with the network, as CI would on a fresh machine of that release.
# ROOT_PHASE=prepare makes the root and installs the suite's packages, then leaves it, unmounted,
# for a later ROOT_PHASE=test of the same commit, which runs the targets and removes it; CI
# prepares the roots while other work keeps the processors busy. ROOT_ARCH=arm64 makes the root
# for arm64, run through qemu-user-static, and gives make the slower clock of an emulated run
# (TIME_SCALE, 10 unless given).
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$self")/.."
# Making a root, mounting into it and changing into it need root. sudo keeps none of the
# caller's environment, so what this script reads is handed on by name.
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null 2>&1 || { echo "test-debian.sh: needs root (debootstrap, mount, chroot)" >&2; exit 1; }
    exec sudo env ROOT_PHASE="${ROOT_PHASE:-}" ROOT_ARCH="${ROOT_ARCH:-}" TIME_SCALE="${TIME_SCALE:-}" CI="${CI:-}" \
        TEAPOT_REQUIRE_SUITES="${TEAPOT_REQUIRE_SUITES:-}" "$self" "$@"
fi
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
root_isolate "$self" "$@"

source_tree=$PWD
[ $# -ge 2 ] || { echo "usage: scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]" >&2; exit 2; }
suite=$2
case "$suite" in
    bullseye | bookworm | trixie | forky) ;;
    *) echo "test-debian.sh: unknown release '$suite' (known: bullseye, bookworm, trixie, forky)" >&2; exit 2 ;;
esac
phase=${ROOT_PHASE:-all}
case "$phase" in
    prepare | test | all) ;;
    *) echo "test-debian.sh: ROOT_PHASE is prepare, test or all, not '$phase'" >&2; exit 2 ;;
esac
arch=${ROOT_ARCH:-}
[ -z "$arch" ] || [ "$arch" = arm64 ] || { echo "test-debian.sh: ROOT_ARCH is arm64 or empty, not '$arch'" >&2; exit 2; }
own_folder "$1"
build=$(cd "$1" && pwd)
root="$build/root"
name=$suite${arch:+-$arch}
run_name=$name
log="$build/$name.log"
shift 2
targets=${*:-test}
# A suite run in a prepared root adds to the log of its preparation.
[ "$phase" = test ] || : > "$log"

keep_root=0
cleanup() {
    local status=$?
    trap - EXIT
    set +e
    root_unemulate
    root_end "$status" "$root" "$keep_root" "$build/prepared"
    exit
}
root_traps cleanup

mirror=$(root_mirror) || fail "nothing to take $suite from"
commit=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    stage "the work tree has uncommitted changes; testing commit $commit without them"
if [ -n "$arch" ]; then
    stage "running $arch programs through qemu-user-static, for this run only"
    root_emulate "$arch" >> "$log" 2>&1 || fail "cannot run $arch programs here"
fi
if [ "$phase" = test ]; then
    [ "$(cat "$build/prepared" 2> /dev/null)" = "$commit" ] ||
        fail "no root of commit $commit prepared in $build (ROOT_PHASE=prepare makes one)"
    stage "using the root prepared for commit $commit"
elif [ -d "$root" ]; then
    stage "removing the root an earlier run left"
    rm -f "$build/prepared"
    root_remove "$root" || fail "cannot remove $root"
fi

if [ "$phase" != test ]; then
    stage "making a minimal $suite root${arch:+ for $arch} from $mirror"
    quietly root_make "$root" "$suite" "$mirror" "$arch"
fi

stage "mounting /proc, /sys, /dev and a private /tmp"
root_mount "$root"

# As the new user, in the project's folder, with the variables CI sets passed on.
as_tester() {
    local run=$1
    shift
    "$run" "$root" /usr/sbin/runuser -u tester -- /usr/bin/env HOME=/home/tester USER=tester CI="${CI:-}" \
        TEAPOT_REQUIRE_SUITES="${TEAPOT_REQUIRE_SUITES:-}" sh -c "cd ~/teapot-stencil && $*"
}
if [ "$phase" != test ]; then
    quietly root_run "$root" useradd --create-home --shell /bin/sh tester
    echo 'tester ALL=(ALL) NOPASSWD: ALL' > "$root/etc/sudoers.d/tester"
    chmod 440 "$root/etc/sudoers.d/tester"
    case " $targets " in
        *" ci "*)
            stage "cloning commit $commit for a new user with sudo"
            quietly git clone --quiet --no-local --no-checkout "$source_tree" "$root/home/tester/teapot-stencil"
            quietly git -C "$root/home/tester/teapot-stencil" checkout --quiet --detach "$commit"
            ;;
        *)
            stage "unpacking the source tarball of commit $commit, without .git, for a new user with sudo"
            mkdir "$root/home/tester/teapot-stencil"
            quietly git archive --format=tar --output="$build/source.tar" "$commit"
            quietly tar -x -f "$build/source.tar" -C "$root/home/tester/teapot-stencil"
            rm -f "$build/source.tar"
            ;;
    esac
    quietly root_run "$root" chown -R tester:tester /home/tester/teapot-stencil
fi

if [ "$phase" = prepare ]; then
    stage "installing the suite's packages, as the new user, with the network"
    root_wait as_tester root_run "scripts/setup.sh test" >> "$log" 2>&1 || fail "installing the suite's packages failed"
    echo "$commit" > "$build/prepared"
    keep_root=1
    stage "prepared; ROOT_PHASE=test runs the suite in it"
    exit 0
fi
# An emulated machine runs the suite many times slower; its deadlines stretch by as much.
time_scale=""
[ -z "$arch" ] || time_scale="TIME_SCALE=${TIME_SCALE:-10}"
tests_passed=0
for target in $targets; do
    if [ "$target" = ci ]; then
        stage "the whole of .ci/run, as the new user, with the network"
        root_wait as_tester root_run "bash .ci/run" >> "$log" 2>&1 || { tests_passed=$?; break; }
        continue
    fi
    # The groups the target's own set-up steps name, as make would run them (make -n), the suite's
    # at least: the target itself then runs without the network.
    groups=$(root_wait as_tester root_run "make -n $target" 2> /dev/null |
        sed -n 's|^scripts/setup\.sh\( [a-z0-9 ]*\)$|\1|p' | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' ' || true)
    stage "installing what make $target needs (setup.sh ${groups:-test}), as the new user, with the network"
    root_wait as_tester root_run "scripts/setup.sh ${groups:-test}" >> "$log" 2>&1 || { tests_passed=$?; break; }
    stage "make $target WERROR=ON $time_scale, as the new user, in a network namespace of its own"
    root_wait as_tester root_run_offline "make $target WERROR=ON $time_scale" >> "$log" 2>&1 ||
        { tests_passed=$?; break; }
done
# shellcheck disable=SC1091  # the root's own
os=$(. "$root/etc/os-release" && echo "$PRETTY_NAME, $(cat "$root/etc/debian_version")")
sed -n -e '/tests passed, /p' -e '/^The following tests FAILED/,/^Errors while running/p' "$log" | sed "s/^/$name: /"
if [ "$tests_passed" -ne 0 ]; then
    # Without a test summary the set-up or the build failed: its errors, then the log's end.
    if ! grep -q 'tests passed, ' "$log"; then
        grep -E ': error:|^E: |\*\*\* ' "$log" | sed -n 1,20p >&2
        tail -n 15 "$log" >&2
    fi
    fail "make $target failed on $os"
fi
# What the suite was proven with, for the README's table.
# shellcheck disable=SC2016  # expanded in the root, not here
versions=$(root_run "$root" sh -c 'printf "GCC %s, CMake %s, GLUT %s, Mesa %s" "$(g++ -dumpfullversion)" \
    "$(cmake --version | sed -n "1s/.* //p")" \
    "$(dpkg-query -W -f="\${Version}" libglut3.12 freeglut3 2>/dev/null | sed "s/-.*//")" \
    "$(dpkg-query -W -f="\${Version}" libgl1-mesa-dri | sed "s/-.*//")"' 2> /dev/null || true)
stage "make $targets passed on $os ($versions); removing the root"
