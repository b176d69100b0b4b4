#!/bin/sh
# SPDX-License-Identifier: MIT
# make test-debian: the README's test command on a fresh Debian release, as a new user there
# meets it. A minimal root of the release is made with debootstrap in the build folder, from the
# package source this machine already uses; the current commit's source tarball (what
# `make release` hands out: git archive of the commit, without .git) is unpacked into it, and a
# user with sudo runs `make test` there, so that the project's own set-up script installs
# everything. The packages come first, with the network; the tests then run in a network
# namespace of their own, because a chroot shares the machine's abstract X sockets and a
# display number picked inside could meet one outside. The root, its mounts and its processes
# are gone afterwards, also after a failure or an interruption. The machine's own apt set-up is
# never touched.
#   scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]   (make test unless others are named)
# RELEASE is a code name: bullseye (11), bookworm (12), trixie (13) or forky (testing). The
# target `ci` runs the whole of .ci/run in the root instead, in a clone of the commit (it makes
# releases from git), with the network, as CI would on a fresh machine of that release. ROOT_PHASE=prepare makes the root and installs the suite's
# packages, then leaves it for a later ROOT_PHASE=test of the same commit, which runs the
# targets and removes it; CI prepares the roots while other work keeps the processors busy.
set -eu
cd "$(dirname "$0")/.."
# Making a root, mounting into it and changing into it need root.
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "test-debian.sh: needs root (debootstrap, mount, chroot)" >&2; exit 1; }
    exec sudo "$0" "$@"
fi
source_tree=$PWD
[ $# -ge 2 ] || { echo "usage: scripts/test-debian.sh BUILD_FOLDER RELEASE [MAKE_TARGET...]" >&2; exit 2; }
mkdir -p "$1"
build=$(cd "$1" && pwd)
suite=$2
root="$build/root"
log="$build/$suite.log"
shift 2
targets=${*:-test}
# A suite run in a prepared root adds to the log of its preparation.
[ "${ROOT_PHASE:-all}" = test ] || : > "$log"

stage() { printf '%s: %s\n' "$suite" "$*"; }
fail() {
    printf '%s: %s; the whole log is %s\n' "$suite" "$*" "$log" >&2
    exit 1
}
case "$suite" in
    bullseye | bookworm | trixie | forky) ;;
    *) echo "test-debian.sh: unknown release '$suite' (known: bullseye, bookworm, trixie, forky)" >&2; exit 2 ;;
esac
# Runs a command with its output in the log; on failure shows the log's end.
quietly() {
    if ! "$@" >> "$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "'$*' failed"
    fi
}

# The machine's own Debian package source, read from its apt entries (deb822 .sources files
# or one-line lists): the URI that serves its release's main suite.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "cannot tell this machine's Debian release from /etc/os-release"
mirror=$(awk -v release="$release" '
    FNR == 1 || /^[[:space:]]*$/ { uri = "" }
    tolower($1) == "uris:" { uri = $2 }
    tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == release && found == "") found = uri }
    END { print found }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$mirror" ]; then
    mirror=$(sed -n -e 's/\[[^]]*\]//' \
        -e "s/^[[:space:]]*deb[[:space:]][[:space:]]*\([^[:space:]]*\)[[:space:]][[:space:]]*$release[[:space:]].*/\1/p" \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
fi
[ -n "$mirror" ] || fail "no apt source for $release found in /etc/apt: nothing to take $suite from"

mounted() { grep -q " $root/$1 " /proc/mounts; }
# Ends what runs inside the root, unmounts what was mounted in it and removes it; a root that
# still has anything mounted in it is left in place, and never removed across file systems.
unmount_root() {
    [ -d "$root" ] || return 0
    for process in /proc/[0-9]*; do
        if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
            kill -9 "${process#/proc/}" 2>/dev/null || true
        fi
    done
    sleep 0.2
    if mounted dev; then umount -R "$root/dev" || true; fi
    for point in tmp sys proc; do
        if mounted "$point"; then umount "$root/$point" || true; fi
    done
    if grep -q " $root/" /proc/mounts; then
        echo "$suite: something is still mounted under $root; it is left in place" >&2
        return 1
    fi
}
remove_root() {
    [ -d "$root" ] || return 0
    unmount_root || return 1
    rm -f "$build/prepared"
    rm -rf --one-file-system "$root"
}
keep_root=0
cleanup() {
    status=$?
    trap - EXIT
    set +e
    if [ "$keep_root" -eq 1 ] && [ "$status" -eq 0 ]; then
        unmount_root || status=1
    else
        remove_root || status=1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

phase=${ROOT_PHASE:-all}
case "$phase" in
    prepare | test | all) ;;
    *) echo "test-debian.sh: ROOT_PHASE is prepare, test or all, not '$phase'" >&2; exit 2 ;;
esac
commit=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    stage "the work tree has uncommitted changes; testing commit $commit without them"
if [ "$phase" = test ]; then
    [ "$(cat "$build/prepared" 2>/dev/null)" = "$commit" ] ||
        fail "no root of commit $commit prepared in $build (ROOT_PHASE=prepare makes one)"
    stage "using the root prepared for commit $commit"
elif [ -d "$root" ]; then
    stage "removing the root an earlier run left"
    remove_root || fail "cannot remove $root"
fi

make_root() {
    # debootstrap knows a release by a script of its name; one too new for it is made like sid.
    bootstrap_script=/usr/share/debootstrap/scripts/$suite
    if [ ! -e "$bootstrap_script" ]; then
        bootstrap_script=/usr/share/debootstrap/scripts/sid
        stage "debootstrap has no script for $suite; using its sid script"
    fi
    stage "making a minimal $suite root from $mirror"
    quietly debootstrap --variant=minbase --include=git,make,ca-certificates,sudo "$suite" "$root" "$mirror" \
        "$bootstrap_script"
    # The root's package sources: this machine's entries, for the new release, in the root only.
    rm -f "$root/etc/apt/sources.list"
    for entries in /etc/apt/sources.list.d/*.sources; do
        [ -f "$entries" ] || continue
        sed -e "/^Suites:/s/\b$release\b/$suite/g" "$entries" > "$root/etc/apt/sources.list.d/$(basename "$entries")"
    done
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] || continue
        sed -n -e "/^[[:space:]]*deb[[:space:]]/s/\b$release\b/$suite/gp" "$list" >> "$root/etc/apt/sources.list"
    done
    # The testing suite's index is signed for a week at a time and the mirror here can lag behind
    # it; apt in this root alone accepts an index past its Valid-Until.
    if [ "$suite" = forky ]; then
        echo 'Acquire::Check-Valid-Until "false";' > "$root/etc/apt/apt.conf.d/99teapot-testing-valid-until"
        stage "apt in the $suite root accepts an index past its Valid-Until (testing's often is, here)"
    fi
    # Packages installed in the root start no services.
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    # sudo looks its own host name up.
    grep -qw "$(hostname)" "$root/etc/hosts" 2>/dev/null || echo "127.0.1.1 $(hostname)" >> "$root/etc/hosts"
    # dpkg in a root that is thrown away after the run need not wait for the disk after every file.
    echo force-unsafe-io > "$root/etc/dpkg/dpkg.cfg.d/teapot-unsafe-io"
    # Nor need its manual pages' index be rebuilt after every package (lintian brings man-db).
    echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections
}
[ "$phase" = test ] || make_root

stage "mounting /proc, /sys, /dev and a private /tmp"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"
# Bound recursively and made a slave at once, so that no unmount inside can reach this machine's /dev.
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# Runs a command in the root, as root; with isolate="unshare --net", in a network namespace of
# its own.
isolate=""
in_root() { $isolate chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 "$@"; }
if [ "$phase" != test ]; then
    quietly in_root useradd --create-home --shell /bin/sh tester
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
            git archive --format=tar "$commit" | tar -x -C "$root/home/tester/teapot-stencil"
            ;;
    esac
    quietly in_root chown -R tester:tester /home/tester/teapot-stencil
fi

# As the new user, in the clone, with the variables CI sets passed on.
as_tester() {
    in_root /usr/sbin/runuser -u tester -- /usr/bin/env HOME=/home/tester USER=tester CI="${CI:-}" \
        TEAPOT_REQUIRE_SUITES="${TEAPOT_REQUIRE_SUITES:-}" sh -c "cd ~/teapot-stencil && $1"
}
if [ "$phase" = prepare ]; then
    stage "installing the suite's packages, as the new user, with the network"
    as_tester "scripts/setup.sh test" >> "$log" 2>&1 || fail "installing the suite's packages failed"
    echo "$commit" > "$build/prepared"
    keep_root=1
    stage "prepared; ROOT_PHASE=test runs the suite in it"
    exit 0
fi
tests_passed=0
for target in $targets; do
    if [ "$target" = ci ]; then
        stage "the whole of .ci/run, as the new user, with the network"
        as_tester "bash .ci/run" >> "$log" 2>&1 || { tests_passed=$?; break; }
        continue
    fi
    stage "installing what make $target needs, as the new user, with the network"
    as_tester "scripts/setup.sh test" >> "$log" 2>&1 || { tests_passed=$?; break; }
    stage "make $target WERROR=ON, as the new user, in a network namespace of its own"
    isolate="unshare --net"
    as_tester "make $target WERROR=ON" >> "$log" 2>&1 || { tests_passed=$?; break; }
    isolate=""
done
os=$(. "$root/etc/os-release" && echo "$PRETTY_NAME, $(cat "$root/etc/debian_version")")
sed -n -e '/tests passed, /p' -e '/^The following tests FAILED/,/^Errors while running/p' "$log" | sed "s/^/$suite: /"
if [ "$tests_passed" -ne 0 ]; then
    # Without a test summary the set-up or the build failed: its errors, then the log's end.
    if ! grep -q 'tests passed, ' "$log"; then
        grep -E ': error:|^E: |\*\*\* ' "$log" | head -n 20 >&2
        tail -n 15 "$log" >&2
    fi
    fail "make $target failed on $os"
fi
# What the suite was proven with, for the README's table.
versions=$(in_root sh -c 'printf "GCC %s, CMake %s, GLUT %s, Mesa %s" "$(g++ -dumpfullversion)" \
    "$(cmake --version | sed -n "1s/.* //p")" \
    "$(dpkg-query -W -f="\${Version}" libglut3.12 freeglut3 2>/dev/null | sed "s/-.*//")" \
    "$(dpkg-query -W -f="\${Version}" libgl1-mesa-dri | sed "s/-.*//")"' 2>/dev/null || true)
stage "make $targets passed on $os ($versions); removing the root"
