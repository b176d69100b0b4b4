#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The third-party notices that travel with the Windows zip, made from the very files the build
# used: the freeglut source package it built and the MinGW-w64 packages it linked with.
#   scripts/windows-notices.sh FREEGLUT_SOURCE_FOLDER OUTPUT
set -euo pipefail
freeglut=$1
output=$2
freeglut_version=$(basename "$freeglut" | sed 's/^freeglut-//')
# The source package's own version, from the .dsc that apt fetched beside the unpacked source.
source_version=$(sed -n '/^Version: /{s///p;q}' "$(dirname "$freeglut")"/freeglut_*.dsc)
package_version() { dpkg-query -W -f='${Version}' "$1"; }
# The package that holds the library the cross compiler links for NAME.
package_of() { dpkg -S "$(readlink -f "$(x86_64-w64-mingw32-g++ -print-file-name="$1")")" | sed 's/:.*//'; }
runtime_package=$(package_of libmsvcrt.a)
gcc_package=$(package_of libgcc.a)
libstdcxx_package=$(package_of libstdc++.a)
[ -f "$freeglut/debian/copyright" ] || { echo "windows-notices.sh: no debian/copyright in $freeglut" >&2; exit 1; }
[ -f "/usr/share/doc/$runtime_package/copyright" ] || { echo "windows-notices.sh: $runtime_package is not installed" >&2; exit 1; }
rule='========================================================================'
{
    echo "Third-party code in teapot-stencil.exe"
    echo
    echo "teapot-stencil.exe links the following code into itself. Their licences ask that"
    echo "these notices travel with every copy of the program."
    echo
    echo "1. freeglut $freeglut_version, the OpenGL Utility Toolkit, built from Debian's source"
    echo "   package freeglut $source_version."
    echo "2. The MinGW-w64 C runtime and Windows import libraries, from Debian's package"
    echo "   $runtime_package $(package_version "$runtime_package")."
    echo "3. GCC's runtime libraries: libgcc from Debian's package $gcc_package"
    echo "   $(package_version "$gcc_package"), libstdc++ from $libstdcxx_package $(package_version "$libstdcxx_package")."
    echo "   They are under the GNU General Public License, version 3, with the"
    echo "   GCC Runtime Library Exception, version 3.1, which allows them to be linked into"
    echo "   a program under any licence and asks for no notice in its binary copies; they"
    echo "   are named here so that the list of what is inside is whole."
    echo
    echo "$rule"
    echo "1. freeglut $freeglut_version: the copyright file of its Debian source package"
    echo "$rule"
    echo
    cat "$freeglut/debian/copyright"
    if [ -f "$freeglut/COPYING" ]; then
        echo
        echo "$rule"
        echo "1. freeglut $freeglut_version: COPYING, as it comes in the source"
        echo "$rule"
        echo
        cat "$freeglut/COPYING"
    fi
    echo
    echo "$rule"
    echo "2. MinGW-w64 runtime: the copyright file of the Debian package $runtime_package"
    echo "$rule"
    echo
    cat "/usr/share/doc/$runtime_package/copyright"
} | sed 's/$/\r/' > "$output"
