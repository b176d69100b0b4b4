#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that teapot-stencil needs for a job, and only when some are
# missing: as root directly, through sudo otherwise. With no group it installs what building and
# running the program need; each group adds what one more job needs. Where a job needs a one-time
# change to the machine besides packages (the roots' subordinate ids, arm64's emulator), it makes
# it when run as root, saying so, and otherwise says exactly what to run. In a package build
# (dpkg-buildpackage gives debian/rules DEB_HOST_ARCH) it never installs: it prints the lines and
# fails.
#   scripts/setup.sh [--print | --list] [GROUP...]
#   --print  install nothing; print the apt-get lines for what is missing, or nothing
#   --list   install nothing; print every package the groups need, one a line (SETUP_RELEASE
#            names the Debian release to name them for: bullseye, bookworm, trixie, forky;
#            reading the control file needs dpkg-dev)
# The groups: test, exercises, package, bench, tools, windows, clang, wayland, browser, roots,
# safety, packager, arm64, release, reproducible, grade, autograder, autograder-test.
set -euo pipefail
mode=install
case "${1:-}" in
    --print | --list)
        mode=${1#--}
        shift
        ;;
esac

# What builds and tests the program is the Build-Depends of the one list a packager's build reads
# too, tests/packaging/debian/control, but debhelper's (the project's own builds call CMake
# directly), with build-essential (the compiler, make, dpkg-dev) as apt-get build-dep adds it.
# apt reads it (apt-get satisfy) with build profiles that pick a job's share: nocheck gives what
# building and running the program need (the GL, GLU and GLUT headers, cmark-gfm for the
# installed pages as HTML, and Mesa's software renderer, so the program runs on any X server);
# pkg.teapot-stencil.exercises adds what the exercises' check builds and runs on (a private X
# server, X input, PNG); without nocheck it is all the test suite needs.
control=$(cd -- "$(dirname -- "$0")/../tests/packaging/debian" && pwd -P)/control
build_depends=$(awk '/^#/ { next } /^[^ \t]/ { field = /^Build-Depends:/; sub(/^Build-Depends:/, "") }
    field { printf "%s", $0 }' "$control" | tr ',' '\n' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' |
    grep -v '^debhelper-compat' | paste -sd ',' - | sed 's/,/, /g')
build_depends="build-essential, $build_depends"
nocheck=nocheck
exercises=""
# The other jobs' packages, which no package build needs.
packages=""
roots="mmdebstrap uidmap git"
needs_ids=0
needs_arm64=0
for group in "$@"; do
    case "$group" in
        # The whole list: GoogleTest and the checker's packages, and for the package tests
        # dpkg-shlibdeps, lintian and the AppStream validator; apitrace for the lesson's call
        # table, xmllint for its diagram, patch for the exercises' reference answers, git for the
        # version's tests; bubblewrap for the suite's own /tmp and the grading's sandboxes.
        test) nocheck="" ;;
        # make exercise: the program, and what its check builds and runs on.
        exercises) exercises=,pkg.teapot-stencil.exercises ;;
        # make grade: bubblewrap for the sandboxes, git for the class's tree and a patch's
        # application, and the checker's packages.
        grade)
            exercises=,pkg.teapot-stencil.exercises
            packages="$packages bubblewrap git"
            ;;
        # dpkg-shlibdeps (build-essential's dpkg-dev), which reads the package's dependencies off
        # the binary, and cmark-gfm for the pages as HTML: both come with the program's own.
        package) ;;
        bench) packages="$packages libbenchmark-dev gnuplot-nox" ;;
        tools) packages="$packages clang-tidy clang-format shellcheck pyflakes3 jq desktop-file-utils appstream man-db lintian" ;;
        # The MinGW-w64 cross compiler, dpkg-source to unpack freeglut's Debian source package,
        # strip-nondeterminism to put the zip's entries in order, Wine to run the Windows
        # program, and icoutils to read its resources in the test.
        windows) packages="$packages g++-mingw-w64-x86-64 dpkg-dev strip-nondeterminism wine wine64 icoutils" ;;
        # Debian's Clang, to build the program and its tests with a second compiler.
        clang) packages="$packages clang" ;;
        # A headless Wayland compositor and the X server that runs inside it.
        wayland) packages="$packages weston xwayland" ;;
        # The frame page's test: Debian's Chromium, driven from Node.js over the DevTools protocol.
        browser) packages="$packages chromium nodejs npm" ;;
        # Roots of other Debian releases made and used without privileges: mmdebstrap in unshare
        # mode, which needs newuidmap and a range of subordinate ids, git to export the commit,
        # and dpkg-dev to read the roots' packages off the control file (setup.sh --list).
        roots)
            packages="$packages $roots dpkg-dev"
            needs_ids=1
            ;;
        # make test-root-safety: the roots' tools, and bubblewrap to show make clean a folder with
        # something mounted below it, in a namespace of its own.
        safety)
            packages="$packages $roots bubblewrap"
            needs_ids=1
            ;;
        # A packager's build by sbuild in unshare mode, from a source package dpkg-source makes,
        # and blhc to read the compile lines of a package build's log on this machine too.
        packager)
            packages="$packages $roots sbuild dpkg-dev blhc"
            needs_ids=1
            ;;
        # arm64 programs run through the distribution's emulator, registered with the kernel by
        # binfmt-support; arch-test tells mmdebstrap that they do.
        arm64)
            packages="$packages $roots qemu-user-static binfmt-support arch-test"
            needs_ids=1
            needs_arm64=1
            ;;
        # git to export the source, and what the package and the zip need.
        release) packages="$packages git dpkg-dev strip-nondeterminism g++-mingw-w64-x86-64" ;;
        # A clock set ahead, the French locale's sources, diffoscope to show a difference, and
        # bubblewrap for a tmpfs that only the second build sees.
        reproducible) packages="$packages git faketime locales diffoscope-minimal bubblewrap" ;;
        # make autograder's zip from the commit; its test unpacks it in roots, reads the results
        # with jq, applies the answers to the handout's sources with patch and makes a hostile
        # archive with Python.
        autograder) packages="$packages git zip" ;;
        autograder-test)
            packages="$packages $roots zip unzip jq patch python3"
            needs_ids=1
            ;;
        *)
            echo "setup.sh: unknown group '$group' (known: test, exercises, package, bench, tools, windows, clang," \
                "wayland, browser, roots, safety, packager, arm64, release, reproducible, grade, autograder, autograder-test)" >&2
            exit 2
            ;;
    esac
done
profiles=$nocheck$exercises
profiles=${profiles#,}

installed() { dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q "install ok installed"; }
unique=""
for package in $packages; do
    case " $unique " in *" $package "*) ;; *) unique="$unique $package" ;; esac
done
if [ "$mode" = list ]; then
    # The control file's packages for these profiles, as dpkg's own parser reads them: an
    # alternative as apt takes it, the first this machine's index has (for another release, the
    # first, which every release the program is built on has).
    perl -MDpkg::Deps -e '
        my $deps = deps_parse($ARGV[0], build_dep => 1, reduce_profiles => 1,
                              build_profiles => [split /,/, $ARGV[1]]);
        print join(" ", map { $_->{package} } ($_->isa("Dpkg::Deps::OR") ? $_->get_deps : $_)), "\n"
            for $deps->get_deps;' "$build_depends" "$profiles" |
        while read -r first others; do
            if [ -n "$others" ] && [ -z "${SETUP_RELEASE:-}" ]; then
                for name in $first $others; do
                    if apt-cache show "$name" > /dev/null 2>&1; then first=$name && break; fi
                done
            fi
            echo "$first"
        done
    for package in $unique; do echo "$package"; done
    exit 0
fi

# What apt would install for them (nothing once they are there), asked as any user may. A
# failed look (no package index yet) counts as missing.
satisfy=(satisfy --no-install-recommends ${profiles:+-P "$profiles"})
build_deps_missing=0
if ! simulated=$(LC_ALL=C apt-get -s -q "${satisfy[@]}" "$build_depends" 2>&1) || grep -q '^Inst ' <<< "$simulated"; then
    build_deps_missing=1
fi
missing=""
for package in $unique; do
    case "$package" in
        # Node.js's own packages carry npm: the command is what counts.
        npm) command -v npm > /dev/null 2>&1 && continue ;;
        *) installed "$package" && continue ;;
    esac
    missing="$missing $package"
done
# The lines a person runs to install them.
lines=""
[ "$build_deps_missing" -eq 0 ] || lines="sudo apt-get ${satisfy[*]} '$build_depends'"
[ -z "$missing" ] || lines="${lines:+$lines && }sudo apt-get install$missing"

if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
elif command -v sudo > /dev/null 2>&1 && { sudo -n true 2> /dev/null || [ -t 0 ]; }; then
    run_as_root="sudo" # may ask for your password
else
    run_as_root="none"
fi

if [ -n "$lines" ]; then
    if [ "$mode" = print ]; then
        echo "$lines"
        exit 0
    fi
    if [ -n "${DEB_HOST_ARCH:-}${DEB_BUILD_ARCH:-}" ]; then
        echo "setup.sh: this is a package build (DEB_HOST_ARCH is set), which must not install packages;" >&2
        echo "    it needs: $lines" >&2
        echo "    build with CMake directly instead (debhelper: dh \$@ --buildsystem=cmake)" >&2
        exit 1
    fi
    if [ "$run_as_root" = none ]; then
        echo "setup.sh: need root to install packages; have this run once (as root, or with sudo) and try again:" >&2
        echo "    $lines" >&2
        exit 1
    fi
    # apt's and debconf's own output goes to a log beside the builds, shown only when they fail.
    log=${SETUP_LOG:-build/setup.log}
    mkdir -p -- "$(dirname -- "$log")"
    rm -f -- "$log"
    # sudo keeps none of the caller's environment: apt gets its settings through env. Two make
    # targets started at once wait for each other's install rather than fail on dpkg's lock.
    apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    [ -z "$run_as_root" ] || apt_get=("$run_as_root" "${apt_get[@]}")
    failed() {
        cat -- "$log" >&2
        echo "setup.sh: installing failed ($lines); apt's output is above and in $log" >&2
        exit 1
    }
    (set -o noclobber && : > "$log") || { echo "setup.sh: cannot make $log afresh" >&2; exit 1; }
    "${apt_get[@]}" update -q >> "$log" 2>&1 || failed
    echo "setup.sh: installing, as $lines would (apt's output in $log)"
    if [ "$build_deps_missing" -eq 1 ]; then
        "${apt_get[@]}" -y -q "${satisfy[@]}" "$build_depends" >> "$log" 2>&1 || failed
    fi
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086  # the package list is meant to split into words
        "${apt_get[@]}" install -y -q --no-install-recommends $missing >> "$log" 2>&1 || failed
    fi
elif [ "$mode" = print ]; then
    exit 0
fi

# The one-time steps, each done as root (saying so) or named for whoever has root.
steps=""
if [ "$needs_ids" -eq 1 ]; then
    # The range of subordinate ids the roots map, as mmdebstrap and sbuild read it.
    id_steps=$("$(dirname -- "$0")/subordinate-ids.sh")
    [ -z "$id_steps" ] || steps="$steps    $id_steps\n"
    if ! unshare --user --map-root-user true 2> /dev/null; then
        echo "setup.sh: this kernel lets no unprivileged user make a user namespace, which the roots need;" \
            "allow it (sysctl kernel.unprivileged_userns_clone=1, or user.max_user_namespaces above 0)" >&2
        exit 1
    fi
fi
if [ "$needs_arm64" -eq 1 ] && ! arch-test arm64 > /dev/null 2>&1; then
    # Installed but not registered, as in a container that started no services: the
    # distribution's own registration, as binfmt-support's service makes it at boot.
    if [ "$(id -u)" -eq 0 ]; then
        update-binfmts --enable qemu-aarch64
        echo "setup.sh: registered the distribution's arm64 emulator with the kernel (update-binfmts --enable qemu-aarch64)"
        arch-test arm64 > /dev/null || { echo "setup.sh: arm64 programs still do not run here" >&2; exit 1; }
    else
        steps="$steps    sudo update-binfmts --enable qemu-aarch64\n"
    fi
fi
if [ -n "$steps" ]; then
    echo "setup.sh: this job needs a one-time change to the machine that only root can make; have this run once:" >&2
    printf '%b' "$steps" >&2
    exit 1
fi
