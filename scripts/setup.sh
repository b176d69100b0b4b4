#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that teapot-stencil needs for a job, and only the ones that are
# missing: as root directly, through sudo otherwise. With no group it installs what building and
# running the program need; each group adds what one more job needs. With --print it installs
# nothing and prints the apt-get line for what is missing. In a package build (dpkg-buildpackage
# gives debian/rules DEB_HOST_ARCH) it never installs: it prints the line and fails.
#   scripts/setup.sh [--print] [test] [package] [bench] [tools] [windows] [clang] [wayland] [debian]
#                    [arm64] [release] [reproducible]
set -eu
print_only=0
if [ "${1:-}" = --print ]; then
    print_only=1
    shift
fi

# Build tools and the GL, GLU and GLUT headers the program compiles against, and Mesa's
# software renderer, so the program runs on any X server. GLUT's headers are libglut-dev from
# Debian 12 and Ubuntu 23.04 on (freeglut3-dev is only a transitional package there) and
# freeglut3-dev before: "glut-dev" stands for whichever this release has.
packages="g++ cmake make libgl-dev libglu1-mesa-dev glut-dev libgl1-mesa-dri"
for group in "$@"; do
    case "$group" in
        # GoogleTest, a private X server, XTEST input, libpng for pictures, and for the package
        # tests dpkg-shlibdeps, lintian and the AppStream validator; apitrace for the lesson's
        # call table, xmllint for its diagram, patch for the exercises' reference answers, and git
        # for the version's tests.
        test) packages="$packages googletest libgtest-dev xvfb libx11-dev libxtst-dev libpng-dev dpkg-dev lintian appstream
                        apitrace libxml2-utils patch git" ;;
        # dpkg-shlibdeps, which reads the package's dependencies off the binary.
        package) packages="$packages dpkg-dev" ;;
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
        # A fresh root of another Debian release to run the test suite in, and git to clone the
        # project into it.
        debian | debian13) packages="$packages debootstrap git" ;;
        # The emulator that runs an arm64 root's programs on this machine.
        arm64) packages="$packages qemu-user-static" ;;
        # git to export the source, and what the package and the zip need.
        release) packages="$packages git dpkg-dev strip-nondeterminism g++-mingw-w64-x86-64" ;;
        # A clock set ahead, the French locale's sources, and diffoscope to show a difference.
        reproducible) packages="$packages git faketime locales diffoscope-minimal" ;;
        *) echo "setup.sh: unknown group '$group' (known: test, package, bench, tools, windows, clang, wayland, debian," \
                "arm64, release, reproducible)" >&2; exit 2 ;;
    esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=""
for package in $packages; do
    if [ "$package" = glut-dev ]; then
        # Either name installed gives the headers (a transitional one brings the real one).
        { installed libglut-dev || installed freeglut3-dev; } && continue
    elif installed "$package"; then
        continue
    fi
    case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
done
[ -z "$missing" ] && exit 0

if [ "$print_only" -eq 1 ]; then
    echo "sudo apt-get install$missing"
    exit 0
fi
if [ -n "${DEB_HOST_ARCH:-}${DEB_BUILD_ARCH:-}" ]; then
    echo "setup.sh: this is a package build (DEB_HOST_ARCH is set), which must not install packages;" >&2
    echo "    it needs:$missing" >&2
    echo "    build with CMake directly instead (debhelper: dh \$@ --buildsystem=cmake)" >&2
    exit 1
fi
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
# sudo keeps none of the caller's environment: apt gets its settings through env. Two make
# targets started at once wait for each other's install rather than fail on dpkg's lock.
apt_get="$run_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
failed() {
    cat "$log" >&2
    echo "setup.sh: installing$missing failed; apt's output is above and in $log" >&2
    exit 1
}
$apt_get update -q > "$log" 2>&1 || failed
# The GLUT headers by the name this release's package index has.
case " $missing " in
    *" glut-dev "*)
        glut=freeglut3-dev
        apt-cache show libglut-dev > /dev/null 2>&1 && glut=libglut-dev
        missing=$(echo "$missing" | sed "s/ glut-dev / $glut /; s/ glut-dev\$/ $glut/")
        ;;
esac
echo "setup.sh: installing$missing (apt's output in $log)"
# shellcheck disable=SC2086  # the package list is meant to split into words
$apt_get install -y -q --no-install-recommends $missing >> "$log" 2>&1 || failed
