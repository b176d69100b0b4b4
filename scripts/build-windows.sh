#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make windows: teapot-stencil.exe for 64-bit Windows, cross-built on Debian with MinGW-w64.
# freeglut comes from Debian's own source package, fetched into the build folder and built
# there as a static library; the program links it and the C and C++ runtimes statically.
#   scripts/build-windows.sh BUILD_FOLDER   (the .exe and the zip end up in BUILD_FOLDER)
# The freeglut source is pinned to one version of Debian's package, Debian 12's, and checked by
# the SHA-256 of its .dsc, so that the zip holds the same freeglut whenever it is built. Where
# the archive no longer has it:
#   FREEGLUT_SOURCE=/path/to/freeglut_3.4.0-1.dsc   builds from a copy (checked all the same);
#   FREEGLUT_UNPINNED=1                            builds with whatever version the archive has.
set -euo pipefail
freeglut_version=3.4.0-1
freeglut_dsc_sha256=74bbbf431dd96a8984603a6d9b1cac8ccfdfe9e2f57fee46924579f3e1a3ca78
cd "$(dirname "$0")/.."
# shellcheck source=scripts/folders.sh
. scripts/folders.sh
own_folder "$1"
build=$(cd -- "$1" && pwd)
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
# JOBS (make's JOBS=N) sets how many compilers run at once; every processor otherwise.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The third-party build's and the package tools' own output goes to a log, shown when they fail.
log="$build/build-windows.log"
new_file "$log"
run_name=windows
# shellcheck source=scripts/steps.sh
. scripts/steps.sh
stage() { echo "windows: $*"; }

if [ -n "${FREEGLUT_UNPINNED:-}" ]; then
    pin=unpinned
else
    pin="$freeglut_version $freeglut_dsc_sha256 ${FREEGLUT_SOURCE:-}"
fi
if [ "$(cat "$build/freeglut-source/done" 2>/dev/null)" != "$pin" ]; then
    rm -rf "$build/freeglut-source" "$build/freeglut-build" "$build/freeglut"
    mkdir -p "$build/freeglut-source"
    if [ -n "${FREEGLUT_UNPINNED:-}" ]; then
        stage "fetching the freeglut source package this machine's archive has (FREEGLUT_UNPINNED: not the pinned $freeglut_version)"
        quietly scripts/fetch-debian-source.sh freeglut "$build/freeglut-source"
    elif [ -n "${FREEGLUT_SOURCE:-}" ]; then
        stage "unpacking $FREEGLUT_SOURCE"
        dsc_folder=$(cd "$(dirname "$FREEGLUT_SOURCE")" && pwd)
        if [ "$(basename "$FREEGLUT_SOURCE")" != "freeglut_$freeglut_version.dsc" ] ||
            ! echo "$freeglut_dsc_sha256  $dsc_folder/freeglut_$freeglut_version.dsc" | sha256sum --check --strict --quiet; then
            echo "windows: FREEGLUT_SOURCE is not freeglut_$freeglut_version.dsc with SHA-256 $freeglut_dsc_sha256" >&2
            exit 1
        fi
        # The .dsc and the files it names go beside the unpacked source, as apt would put them.
        for file in "freeglut_$freeglut_version.dsc" $(sed -n '/^Files:/,/^$/s/^ [0-9a-f]* [0-9]* //p' \
            "$dsc_folder/freeglut_$freeglut_version.dsc"); do
            cp "$dsc_folder/$file" "$build/freeglut-source/"
        done
        (cd "$build/freeglut-source" && quietly dpkg-source -x "freeglut_$freeglut_version.dsc")
    else
        stage "fetching Debian's freeglut $freeglut_version source package"
        fetched=0
        scripts/fetch-debian-source.sh freeglut "$build/freeglut-source" "$freeglut_version" \
            "$freeglut_dsc_sha256" >> "$log" 2>&1 || fetched=$?
        if [ "$fetched" -ne 0 ]; then
            tail -n 5 "$log" >&2
            # The step that failed, as fetch-debian-source.sh's status says it.
            case "$fetched" in
                4) echo "windows: freeglut $freeglut_version was fetched, but its .dsc is not the pinned one." >&2 ;;
                5) echo "windows: freeglut $freeglut_version was fetched and checked, but could not be unpacked." >&2 ;;
                *) echo "windows: freeglut $freeglut_version, which the Windows build is pinned to, could not be fetched." >&2 ;;
            esac
            echo "windows: FREEGLUT_SOURCE=/path/to/freeglut_$freeglut_version.dsc builds from a copy of it;" >&2
            echo "windows: FREEGLUT_UNPINNED=1 builds with the version this machine's archive has." >&2
            exit 1
        fi
    fi
    echo "$pin" > "$build/freeglut-source/done"
fi
freeglut_source=$(find "$build/freeglut-source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' -print -quit)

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

# The linker dates the .exe by the source's own time stamp, as CPack dates the zip's files.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(cmake -DPRINT=SOURCE_DATE_EPOCH -P cmake/version.cmake)}
export SOURCE_DATE_EPOCH

# The program's own build stays in view: its warnings are ours to see (and errors under WERROR).
stage "building teapot-stencil.exe"
new_file "$build/program-configure.log"
new_file "$build/program-build.log"
cmake -S . -B "$build/program" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DFreeGLUT_DIR="$build/freeglut/lib/cmake/FreeGLUT" -DTEAPOT_BUILD_TESTS=OFF -DTEAPOT_WERROR="${WERROR:-OFF}" \
    -DTEAPOT_WINDOWS_NOTICES="$build/THIRD-PARTY-NOTICES.txt" \
    >> "$build/program-configure.log" 2>&1 || { cat "$build/program-configure.log" >&2; exit 1; }
if ! cmake --build "$build/program" -j "$jobs" >> "$build/program-build.log" 2>&1; then
    cat "$build/program-build.log" >&2
    exit 1
fi
grep -v -E '^\[ *[0-9]+%\]|^g?make' "$build/program-build.log" || true
stage "zipping"
# One zip, this version's: an earlier commit's (a snapshot has its own version) goes.
rm -f "$build"/teapot-stencil-*-windows-x86_64.zip
(cd "$build/program" && quietly cpack -G ZIP -B "$build")
# The .exe beside the zip is the one inside it, stripped, for the Windows test to run.
cp "$(find "$build/_CPack_Packages" -name teapot-stencil.exe -print -quit)" "$build/teapot-stencil.exe"
rm -rf "$build/_CPack_Packages"
stage "made $build/teapot-stencil.exe and $(ls "$build"/teapot-stencil-*.zip)"
