#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that teapot-stencil needs for a job, and only the ones that are
# missing: as root directly, through sudo otherwise. With no group it installs what building and
# running the program need; each group adds what one more job needs. Where a job needs a one-time
# change to the machine besides packages (the roots' subordinate ids, arm64's emulator), it makes
# it when run as root, saying so, and otherwise says exactly what to run. In a package build
# (dpkg-buildpackage gives debian/rules DEB_HOST_ARCH) it never installs: it prints the line and
# fails.
#   scripts/setup.sh [--print | --list] [GROUP...]
#   --print  install nothing; print the one apt-get line for what is missing, or nothing
#   --list   install nothing; print every package the groups need, one a line (SETUP_RELEASE
#            names the Debian release to name them for: bullseye, bookworm, trixie, forky)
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

# Build tools and the GL, GLU and GLUT headers the program compiles against, and Mesa's
# software renderer, so the program runs on any X server. "glut-dev" stands for the GLUT
# headers' package, whose name depends on the release (glut_package below).
packages="g++ cmake make libgl-dev libglu1-mesa-dev glut-dev libgl1-mesa-dri"
# What a private X server and the checker's X input and pictures need: the exercises' check
# builds on it, and so does the test suite.
checker="xvfb libx11-dev libxtst-dev libpng-dev"
roots="mmdebstrap uidmap git"
needs_ids=0
needs_arm64=0
for group in "$@"; do
    case "$group" in
        # GoogleTest, the checker's packages, and for the package tests dpkg-shlibdeps, lintian and
        # the AppStream validator; apitrace for the lesson's call table, xmllint for its diagram,
        # patch for the exercises' reference answers, git for the version's tests, and cmark-gfm,
        # which makes the installed pages HTML, as a package has them; bubblewrap for the grading's
        # sandboxes.
        test) packages="$packages googletest libgtest-dev $checker dpkg-dev lintian appstream apitrace libxml2-utils patch
                        git cmark-gfm bubblewrap" ;;
        # make exercise: the program, and what its check builds and runs on.
        exercises) packages="$packages $checker" ;;
        # make grade: bubblewrap for the sandboxes, git for the class's tree and a patch's
        # application, and the checker's packages.
        grade) packages="$packages $checker bubblewrap git" ;;
        # dpkg-shlibdeps, which reads the package's dependencies off the binary, and cmark-gfm for
        # the pages as HTML.
        package) packages="$packages dpkg-dev cmark-gfm" ;;
        bench) packages="$packages libbenchmark-dev gnuplot-nox" ;;
        tools) packages="$packages clang-tidy clang-format shellcheck jq desktop-file-utils appstream man-db lintian" ;;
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
        # mode, which needs newuidmap and a range of subordinate ids, and git to export the commit.
        roots)
            packages="$packages $roots"
            needs_ids=1
            ;;
        # make test-root-safety: the roots' tools, and bubblewrap to show make clean a folder with
        # something mounted below it, in a namespace of its own.
        safety)
            packages="$packages $roots bubblewrap"
            needs_ids=1
            ;;
        # A packager's build by sbuild in unshare mode, from a source package dpkg-source makes.
        packager)
            packages="$packages $roots sbuild dpkg-dev"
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
        release) packages="$packages git dpkg-dev cmark-gfm strip-nondeterminism g++-mingw-w64-x86-64" ;;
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

# The GLUT headers' package: libglut-dev from Debian 12 and Ubuntu 23.04 on, freeglut3-dev
# before (where it is a transitional package from then on). For another release than this
# machine's, as SETUP_RELEASE names it; for this one, as its package index knows.
glut_package() {
    case "${SETUP_RELEASE:-}" in
        bullseye) echo freeglut3-dev ;;
        ?*) echo libglut-dev ;;
        *) if apt-cache show libglut-dev > /dev/null 2>&1; then echo libglut-dev; else echo freeglut3-dev; fi ;;
    esac
}

installed() { dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q "install ok installed"; }
unique=""
for package in $packages; do
    case " $unique " in *" $package "*) ;; *) unique="$unique $package" ;; esac
done
if [ "$mode" = list ]; then
    for package in $unique; do
        [ "$package" != glut-dev ] || package=$(glut_package)
        echo "$package"
    done
    exit 0
fi

missing=""
for package in $unique; do
    case "$package" in
        # Either name installed gives the headers (a transitional one brings the real one).
        glut-dev) { installed libglut-dev || installed freeglut3-dev; } && continue ;;
        # Node.js's own packages carry npm: the command is what counts.
        npm) command -v npm > /dev/null 2>&1 && continue ;;
        *) installed "$package" && continue ;;
    esac
    missing="$missing $package"
done
if [ -n "$missing" ]; then
    case " $missing " in *" glut-dev "*) missing=" $missing " && missing=${missing/ glut-dev / $(glut_package) } && missing=${missing% } && missing=${missing# } ;; esac
fi

if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
elif command -v sudo > /dev/null 2>&1 && { sudo -n true 2> /dev/null || [ -t 0 ]; }; then
    run_as_root="sudo" # may ask for your password
else
    run_as_root="none"
fi

if [ -n "$missing" ]; then
    if [ "$mode" = print ]; then
        echo "sudo apt-get install$missing"
        exit 0
    fi
    if [ -n "${DEB_HOST_ARCH:-}${DEB_BUILD_ARCH:-}" ]; then
        echo "setup.sh: this is a package build (DEB_HOST_ARCH is set), which must not install packages;" >&2
        echo "    it needs:$missing" >&2
        echo "    build with CMake directly instead (debhelper: dh \$@ --buildsystem=cmake)" >&2
        exit 1
    fi
    if [ "$run_as_root" = none ]; then
        echo "setup.sh: need root to install packages; have this run once (as root, or with sudo) and try again:" >&2
        echo "    sudo apt-get install$missing" >&2
        exit 1
    fi
    # apt's and debconf's own output goes to a log beside the builds, shown only when they fail.
    log=${SETUP_LOG:-build/setup.log}
    mkdir -p -- "$(dirname -- "$log")"
    rm -f -- "$log"
    # sudo keeps none of the caller's environment: apt gets its settings through env. Two make
    # targets started at once wait for each other's install rather than fail on dpkg's lock.
    apt_get="$run_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
    failed() {
        cat -- "$log" >&2
        echo "setup.sh: installing$missing failed; apt's output is above and in $log" >&2
        exit 1
    }
    (set -o noclobber && : > "$log") || { echo "setup.sh: cannot make $log afresh" >&2; exit 1; }
    $apt_get update -q >> "$log" 2>&1 || failed
    echo "setup.sh: installing$missing (apt's output in $log)"
    # shellcheck disable=SC2086  # the package list is meant to split into words
    $apt_get install -y -q --no-install-recommends $missing >> "$log" 2>&1 || failed
elif [ "$mode" = print ]; then
    exit 0
fi

# The one-time steps, each done as root (saying so) or named for whoever has root.
steps=""
if [ "$needs_ids" -eq 1 ]; then
    user=$(id -un)
    # An unprivileged root maps 65536 ids: the user's own range in /etc/subuid and /etc/subgid.
    has_range() {
        awk -F: -v name="$user" -v id="$(id -u)" '($1 == name || $1 == id) && $3 >= 65536 { found = 1 }
            END { exit !found }' "$1" 2> /dev/null
    }
    if ! has_range /etc/subuid || ! has_range /etc/subgid; then
        # The lowest block free in both files within login.defs' bounds, as useradd picks one.
        id_files=()
        for file in /etc/subuid /etc/subgid; do [ ! -f "$file" ] || id_files+=("$file"); done
        block=$(awk '
            FILENAME == "/etc/login.defs" { if ($1 == "SUB_UID_MIN") low = $2; if ($1 == "SUB_UID_MAX") high = $2; next }
            { split($0, f, ":"); n++; start[n] = f[2] + 0; end[n] = f[2] + f[3] }
            END {
                if (low == "") low = 100000
                if (high == "") high = 600100000
                first = low
                for (moved = 1; moved;) {
                    moved = 0
                    for (i = 1; i <= n; i++) if (first < end[i] && start[i] < first + 65536) { first = end[i]; moved = 1 }
                }
                if (first + 65535 <= high) printf "%d-%d\n", first, first + 65535
            }' /etc/login.defs "${id_files[@]}" || true)
        [ -n "$block" ] || { echo "setup.sh: no free block of 65536 subordinate ids is left" >&2; exit 1; }
        add_ids="usermod --add-subuids $block --add-subgids $block $user"
        if [ "$(id -u)" -eq 0 ]; then
            $add_ids
            echo "setup.sh: gave $user the subordinate ids $block (/etc/subuid, /etc/subgid), which the roots map"
        else
            steps="$steps    sudo $add_ids\n"
        fi
    fi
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
