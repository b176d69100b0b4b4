#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that teapot-stencil needs for a job, and only the ones that are
# missing: as root directly, through sudo otherwise. With no group it installs what building and
# running the program need; each group adds what one more job needs.
#   scripts/setup.sh [test] [package] [bench] [tools] [windows] [wayland] [debian13]
set -eu

# Build tools and the GL, GLU and GLUT headers the program compiles against, and Mesa's
# software renderer, so the program runs on any X server.
packages="g++ cmake make pkg-config libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri"
for group in "$@"; do
    case "$group" in
        # GoogleTest, a private X server, XTEST input, libpng for pictures, and for the package
        # tests dpkg-shlibdeps and lintian.
        test) packages="$packages googletest libgtest-dev xvfb libx11-dev libxtst-dev libpng-dev dpkg-dev lintian" ;;
        # dpkg-shlibdeps, which reads the package's dependencies off the binary.
        package) packages="$packages dpkg-dev" ;;
        bench) packages="$packages libbenchmark-dev gnuplot-nox" ;;
        tools) packages="$packages clang-tidy clang-format desktop-file-utils man-db lintian" ;;
        # The MinGW-w64 cross compiler, dpkg-source to unpack freeglut's Debian source package,
        # Wine to run the Windows program, and icoutils to read its resources in the test.
        windows) packages="$packages g++-mingw-w64-x86-64 dpkg-dev wine wine64 icoutils" ;;
        # A headless Wayland compositor and the X server that runs inside it.
        wayland) packages="$packages weston xwayland" ;;
        # A Debian 13 root to run the test suite in, and git to clone the project into it.
        debian13) packages="$packages debootstrap git" ;;
        *) echo "setup.sh: unknown group '$group' (known: test, package, bench, tools, windows, wayland, debian13)" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    run_as_root="sudo" # may ask for your password
else
    echo "setup.sh: need root to install packages; run this and try again:" >&2
    echo "    sudo apt-get install$missing" >&2
    exit 1
fi
# apt's and debconf's own output goes to a log beside the builds, shown only when they fail.
log=${SETUP_LOG:-build/setup.log}
mkdir -p "$(dirname "$log")"
echo "setup.sh: installing$missing (apt's output in $log)"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086  # the package list is meant to split into words
if ! { $run_as_root apt-get update -q && $run_as_root apt-get install -y -q --no-install-recommends $missing; } \
    > "$log" 2>&1; then
    cat "$log" >&2
    echo "setup.sh: installing$missing failed; apt's output is above and in $log" >&2
    exit 1
fi
