#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-packager: the source release built the way a distribution's packager builds it. The
# `make dist` tarball is unpacked in a fresh Debian 12 root, under a path 200 characters deep,
# with the plainest debian/ a packager could write (tests/packaging/debian: dh $@
# --buildsystem=cmake, no overrides), and built by dpkg-buildpackage as a user without root and
# without network, the upstream tests run by dh_auto_test, the packager's flags given
# (DEB_CPPFLAGS_APPEND='-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3': in CPPFLAGS, after dpkg's level
# 2, since debhelper puts CPPFLAGS after CXXFLAGS on the compile line). The result is judged as a distribution would:
# lintian (nothing above info but the tags a first upload without a homepage has), blhc --all
# and hardening-check. The same source with plain `dh $@`, which picks the upstream Makefile,
# must fail at once, installing nothing. The root's life cycle is scripts/debian-root.sh's.
#   scripts/test-packager.sh BUILD_FOLDER
# ROOT_PHASE=prepare makes the root and installs the build's packages (with the network);
# ROOT_PHASE=test builds in it and removes it, as for make test-debian. PACKAGER_BUILDS names the
# builds to make, of "deep" (the default: the path 200 characters deep, all processors, tests),
# "serial" (DEB_BUILD_OPTIONS=parallel=1) and "nocheck" (no test built or run).
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$self")/.."
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null 2>&1 || { echo "test-packager.sh: needs root (debootstrap, mount, chroot)" >&2; exit 1; }
    exec sudo env ROOT_PHASE="${ROOT_PHASE:-}" PACKAGER_BUILDS="${PACKAGER_BUILDS:-}" CI="${CI:-}" \
        TEAPOT_REQUIRE_SUITES="${TEAPOT_REQUIRE_SUITES:-}" "$self" "$@"
fi
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
root_isolate "$self" "$@"

[ $# -eq 1 ] || { echo "usage: scripts/test-packager.sh BUILD_FOLDER" >&2; exit 2; }
phase=${ROOT_PHASE:-all}
case "$phase" in
    prepare | test | all) ;;
    *) echo "test-packager.sh: ROOT_PHASE is prepare, test or all, not '$phase'" >&2; exit 2 ;;
esac
builds=${PACKAGER_BUILDS:-deep}
own_folder "$1"
build=$(cd "$1" && pwd)
root=$build/root
suite=bookworm
log=$build/packager.log
[ "$phase" = test ] || : > "$log"
run_name=packager
keep_root=0
cleanup() {
    local status=$?
    trap - EXIT
    set +e
    root_end "$status" "$root" "$keep_root" "$build/prepared"
    exit
}
root_traps cleanup

version=$(cmake -P cmake/version.cmake)
commit=$(git rev-parse --short HEAD)
name=teapot-stencil-$version
# The source folder, deep enough that the build folder dh makes in it (obj-x86_64-linux-gnu) is
# 200 characters from the root's top, as a build farm's can be.
deep=/home/builder/packages
while [ $((${#deep} + ${#name} + 22)) -lt 200 ]; do deep=$deep/deeper; done
source_folder=$deep/$name
as_builder() {
    local run=$1
    shift
    "$run" "$root" /usr/sbin/runuser -u builder -- /usr/bin/env HOME=/home/builder USER=builder LANG=C.UTF-8 \
        TEAPOT_REQUIRE_SUITES="${TEAPOT_REQUIRE_SUITES:-}" "$@"
}

if [ "$phase" = test ]; then
    [ "$(cat "$build/prepared" 2> /dev/null)" = "$commit" ] ||
        fail "no root of commit $commit prepared in $build (ROOT_PHASE=prepare makes one)"
    stage "using the root prepared for commit $commit"
else
    if [ -d "$root" ]; then
        rm -f "$build/prepared"
        root_remove "$root" || fail "cannot remove $root"
    fi
    mirror=$(root_mirror) || fail "nothing to take $suite from"
    stage "the source tarball of commit $commit, as make dist makes it"
    quietly scripts/release.sh --source "$build/dist"
    stage "making a minimal $suite root from $mirror"
    quietly root_make "$root" "$suite" "$mirror"
fi
stage "mounting /proc, /sys, /dev and a private /tmp"
root_mount "$root"

if [ "$phase" != test ]; then
    quietly root_run "$root" useradd --create-home --shell /bin/sh builder
    mkdir -p "$root$deep"
    # As a packager starts: the upstream tarball as the .orig, the debian/ folder beside it.
    cp "$build/dist/$name.tar.gz" "$root$deep/teapot-stencil_$version.orig.tar.gz"
    tar -xzf "$build/dist/$name.tar.gz" -C "$root$deep"
    cp -R tests/packaging/debian "$root$source_folder/debian"
    when=$(date -R -u -d "@$(git log -1 --format=%ct HEAD)")
    printf '%s\n' "teapot-stencil ($version-1) unstable; urgency=medium" "" \
        "  * Built by make test-packager from the source tarball of commit $commit." "" \
        " -- Some Packager <packager@example.org>  $when" > "$root$source_folder/debian/changelog"
    quietly root_run "$root" chown -R builder:builder /home/builder
    stage "installing the packager's tools and the build's dependencies (apt-get build-dep), with the network"
    quietly root_run "$root" apt-get update -q
    quietly root_run "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        build-essential fakeroot devscripts blhc lintian
    quietly root_run "$root" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q "$source_folder"
fi
if [ "$phase" = prepare ]; then
    echo "$commit" > "$build/prepared"
    keep_root=1
    stage "prepared; ROOT_PHASE=test builds in it"
    exit 0
fi

# The upstream Makefile, which plain dh $@ picks, must refuse at once and install nothing.
stage "plain dh \$@, which picks the upstream Makefile, without network"
plain=/home/builder/plain/teapot-stencil-$version
mkdir -p "$root$(dirname "$plain")"
cp -R "$root$source_folder" "$root$plain"
printf '%s\n' '#!/usr/bin/make -f' '%:' '	dh $@' > "$root$plain/debian/rules"
rm -rf "$root$plain/obj-"*
quietly root_run "$root" chown -R builder:builder /home/builder/plain
packages_before=$(sha256sum < "$root/var/lib/dpkg/status")
if root_wait as_builder root_run_offline sh -c "cd '$plain' && dpkg-buildpackage -us -uc -b" > "$build/plain-dh.log" 2>&1; then
    fail "plain dh \$@ built the package through the upstream Makefile; it should refuse (see $build/plain-dh.log)"
fi
grep -q 'Build with CMake directly' "$build/plain-dh.log" ||
    { tail -n 20 "$build/plain-dh.log" >&2; fail "plain dh \$@ failed without saying to build with CMake directly"; }
[ "$(sha256sum < "$root/var/lib/dpkg/status")" = "$packages_before" ] || fail "plain dh \$@ installed packages"
stage "plain dh \$@ refused at once, naming the way: $(grep -o 'Build with CMake directly[^.;]*' "$build/plain-dh.log" | sed -n 1p)"

jobs=$(nproc 2> /dev/null || echo 2)
for kind in $builds; do
    case "$kind" in
        deep) options="parallel=$jobs" ;;
        serial) options="parallel=1" ;;
        nocheck) options="parallel=$jobs nocheck" ;;
        *) fail "PACKAGER_BUILDS takes deep, serial and nocheck, not '$kind'" ;;
    esac
    stage "dpkg-buildpackage -us -uc -b, DEB_BUILD_OPTIONS='$options', as a user without root, without network, building in a folder $((${#source_folder} + 22)) characters deep"
    rm -rf "$root$source_folder/obj-"* "$root$source_folder/debian/teapot-stencil" "$root$source_folder/debian/.debhelper"
    rm -f "$root$deep"/teapot-stencil_*.deb "$root$deep"/teapot-stencil_*.changes "$root$deep"/teapot-stencil_*.buildinfo
    started=$SECONDS
    # The log opens with the build's options, as a build daemon's log does: blhc reads the job
    # count there to know how far a parallel build may part a compile line from its banner.
    if ! root_wait as_builder root_run_offline env DEB_BUILD_OPTIONS="$options" \
        DEB_CPPFLAGS_APPEND='-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3' sh -c \
        "echo DEB_BUILD_OPTIONS=\"\$DEB_BUILD_OPTIONS\" && cd '$source_folder' && dpkg-buildpackage -us -uc -b" \
        > "$build/build-$kind.log" 2>&1; then
        grep -E 'tests passed|FAILED|Error|error:' "$build/build-$kind.log" | sed -n 1,30p >&2
        tail -n 30 "$build/build-$kind.log" >&2
        fail "the package build ($kind) failed; its log is $build/build-$kind.log"
    fi
    summary=$(sed -n 's/^\(100% tests passed.*\)/\1/p' "$build/build-$kind.log" | tail -n 1)
    stage "built in $((SECONDS - started)) s${summary:+: $summary}"
    if [ "$kind" = nocheck ]; then
        ! grep -q -E '^Test project|tests passed' "$build/build-$kind.log" || fail "nocheck still ran the test suite"
        # The root is Debian 12's, whose debhelper (13.11) passes no -DBUILD_TESTING=OFF for
        # nocheck (Debian 13's 13.24 does): the suite is compiled there, though not run, unless
        # the nocheck profile left its dependencies out. CMake's side is shown by hand instead:
        # BUILD_TESTING=OFF builds the program and no test.
        # shellcheck disable=SC2016  # dpkg-query's format, not the shell's
        debhelper=$(root_run "$root" dpkg-query -W -f '${Version}' debhelper)
        without=$build/without-tests.log
        root_wait as_builder root_run_offline sh -c "cmake -S '$source_folder' -B /tmp/without-tests \
            -DBUILD_TESTING=OFF && cmake --build /tmp/without-tests -j $jobs" > "$without" 2>&1 ||
            { tail -n 30 "$without" >&2; fail "the build with BUILD_TESTING=OFF failed; its log is $without"; }
        grep -q 'Linking CXX executable teapot-stencil' "$without" || fail "the build with BUILD_TESTING=OFF made no program"
        ! grep -q 'Building CXX object tests/' "$without" || fail "the build with BUILD_TESTING=OFF built tests"
        stage "nocheck: no test run (debhelper $debhelper); cmake -DBUILD_TESTING=OFF by hand built the program and no test"
    else
        grep -q '^100% tests passed' "$build/build-$kind.log" || fail "dh_auto_test ran no suite that passed whole"
    fi
    # The packager's fortify level reaches every compile line of the program as the last word on
    # it: a level the build added after it would win.
    last_levels=$(grep -E '(c\+\+|g\+\+).* -c ' "$build/build-$kind.log" | grep -v 'tests/' |
        sed -n 's/.*-D_FORTIFY_SOURCE=\([0-9]\).*/\1/p' | sort -u | paste -sd ' ')
    [ "$last_levels" = 3 ] ||
        fail "a compile line's last _FORTIFY_SOURCE is not the packager's 3 (the last levels seen: ${last_levels:-none})"
done

deb=$(find "$root$deep" -maxdepth 1 -name 'teapot-stencil_*.deb' -print -quit)
[ -n "$deb" ] || fail "no package was made"
stage "lintian on $(basename "$deb")"
# A first upload closes no bug, and this project names no homepage: those tags, and nothing else
# above info.
expected_tags='initial-upload-closes-no-bugs|no-homepage-field'
lintian_output=$(root_run "$root" lintian --info --fail-on none "${deb#"$root"}" 2>&1 || true)
unexpected=$(grep -E '^[EW]: ' <<< "$lintian_output" | grep -v -E ": ($expected_tags)( |$)" || true)
[ -z "$unexpected" ] || { echo "$lintian_output" >&2; fail "lintian found more than a first upload without a homepage has"; }
stage "lintian: above info only $(grep -E '^[EW]: ' <<< "$lintian_output" | sed 's/^\([EW]\): [^:]*: \([^ ]*\).*/\2 (\1)/' | sort -u | paste -sd ' ' || true), which a first upload without a homepage has"
stage "blhc --all on the build's log"
cp "$build/build-${builds%% *}.log" "$root/tmp/build.log"
root_run "$root" blhc --all /tmp/build.log > "$build/blhc.log" 2>&1 || { cat "$build/blhc.log" >&2; fail "blhc found flags missing"; }
stage "blhc: clean"
stage "hardening-check on the packaged binary"
rm -rf "$root/tmp/unpacked"
root_run "$root" dpkg-deb -x "${deb#"$root"}" /tmp/unpacked
root_run "$root" hardening-check /tmp/unpacked/usr/bin/teapot-stencil > "$build/hardening.log" 2>&1 || true
cat "$build/hardening.log"
# The program is compiled with -fcf-protection, but a binary is marked as protected only when
# every object linked into it is, and Debian 12's C start-up files are not: its "no" for control
# flow integrity is that, not a flag missing. "unknown" means the program has nothing of that
# kind to protect. Every other line must say yes.
if grep -E ': no' "$build/hardening.log" | grep -q -v 'Control flow integrity'; then
    fail "hardening-check says no to more than control flow integrity"
fi
stage "passed; removing the root"
