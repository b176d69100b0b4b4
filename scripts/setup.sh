#!/bin/sh
# Installs the Debian packages that building, running and testing teapot-stencil need,
# and only the ones that are missing: as root directly, through sudo otherwise.
set -eu

# Build tools and the GL, GLU and GLUT headers the program compiles against.
packages="g++ cmake make pkg-config libgl-dev libglu1-mesa-dev freeglut3-dev"
# Mesa's software renderer, so the program and its tests run on any X server.
packages="$packages libgl1-mesa-dri"
# The tests: GoogleTest, a private X server, XTEST input, libpng for failure pictures.
packages="$packages googletest libgtest-dev xvfb libx11-dev libxtst-dev libpng-dev"
# Extra groups: "bench" (Google Benchmark, gnuplot) and "tools" (static checks, packaging checks).
for group in "$@"; do
    case "$group" in
        bench) packages="$packages libbenchmark-dev gnuplot-nox" ;;
        tools) packages="$packages clang-tidy clang-format desktop-file-utils man-db" ;;
        *) echo "setup.sh: unknown group '$group' (known: bench, tools)" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

echo "setup.sh: installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    run_as_root="sudo" # may ask for your password
else
    echo "setup.sh: need root to install packages; run this and try again:" >&2
    echo "    sudo apt-get install$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$run_as_root apt-get update -q
# shellcheck disable=SC2086  # the package list is meant to split into words
$run_as_root apt-get install -y -q --no-install-recommends $missing
