#!/bin/sh
# SPDX-License-Identifier: MIT
# make windows: teapot-stencil.exe for 64-bit Windows, cross-built on Debian with MinGW-w64.
# freeglut comes from Debian's own source package, fetched into the build folder and built
# there as a static library; the program links it and the C and C++ runtimes statically.
#   scripts/build-windows.sh BUILD_FOLDER   (the .exe and the zip end up in BUILD_FOLDER)
set -eu
cd "$(dirname "$0")/.."
build=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc 2>/dev/null || echo 2)
# The third-party build's and the package tools' own output goes to a log, shown when they fail.
log="$build/build-windows.log"
: > "$log"
stage() { echo "windows: $*"; }
quietly() {
    if ! "$@" >> "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "windows: '$*' failed; the whole log is $log" >&2
        exit 1
    fi
}

if [ ! -f "$build/freeglut-source/done" ]; then
    stage "fetching Debian's freeglut source package"
    rm -rf "$build/freeglut-source"
    quietly scripts/fetch-debian-source.sh freeglut "$build/freeglut-source"
    touch "$build/freeglut-source/done"
fi
freeglut_source=$(find "$build/freeglut-source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1)

if [ ! -f "$build/freeglut/include/GL/glut.h" ]; then
    stage "building $(basename "$freeglut_source") as a static library for Windows"
    quietly cmake -S "$freeglut_source" -B "$build/freeglut-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$build/freeglut" \
        -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF \
        -DFREEGLUT_REPLACE_GLUT=ON
    quietly cmake --build "$build/freeglut-build" -j "$jobs"
    quietly cmake --install "$build/freeglut-build"
fi

stage "writing the third-party notices from the sources the build used"
scripts/windows-notices.sh "$freeglut_source" "$build/THIRD-PARTY-NOTICES.txt"

# The program's own build stays in view: its warnings are ours to see (and errors under WERROR).
stage "building teapot-stencil.exe"
cmake -S . -B "$build/program" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DFreeGLUT_DIR="$build/freeglut/lib/cmake/FreeGLUT" -DTEAPOT_BUILD_TESTS=OFF -DTEAPOT_WERROR="${WERROR:-OFF}" \
    -DTEAPOT_WINDOWS_NOTICES="$build/THIRD-PARTY-NOTICES.txt" \
    > "$build/program-configure.log" 2>&1 || { cat "$build/program-configure.log" >&2; exit 1; }
if ! cmake --build "$build/program" -j "$jobs" > "$build/program-build.log" 2>&1; then
    cat "$build/program-build.log" >&2
    exit 1
fi
grep -v -E '^\[ *[0-9]+%\]|^g?make' "$build/program-build.log" || true
stage "zipping"
(cd "$build/program" && quietly cpack -G ZIP -B "$build")
# The .exe beside the zip is the one inside it, stripped, for the Windows test to run.
cp "$(find "$build/_CPack_Packages" -name teapot-stencil.exe | head -n 1)" "$build/teapot-stencil.exe"
rm -rf "$build/_CPack_Packages"
stage "made $build/teapot-stencil.exe and $(ls "$build"/teapot-stencil-*.zip)"
