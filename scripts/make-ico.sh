#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts square PNG pictures together into one Windows .ico file, each kept as PNG (which
# Windows reads in icons since Vista), in the order given.
#   scripts/make-ico.sh OUTPUT.ico PICTURE.png...
set -euo pipefail
output=$1
shift

# Little-endian 16- and 32-bit numbers, written as bytes.
# The inner printf writes the two bytes as octal escapes, which the outer one turns into bytes.
# shellcheck disable=SC2059  # the format is made of escapes on purpose
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# A PNG's width, from its header (bytes 16 to 19, big-endian).
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

count=$#
{
    le16 0
    le16 1 # an icon
    le16 "$count"
    offset=$((6 + 16 * count))
    for picture in "$@"; do
        [ "$(od -An -c -j1 -N3 "$picture" | tr -d ' ')" = PNG ] || { echo "make-ico.sh: $picture is no PNG" >&2; exit 1; }
        width=$(png_width "$picture")
        size=$(wc -c < "$picture")
        # Width and height of 256 are written as 0.
        # shellcheck disable=SC2059  # as in le16
        printf "$(printf '\\%03o\\%03o' $((width & 255)) $((width & 255)))"
        le16 0 # no palette, reserved
        le16 1 # planes
        le16 32 # bits a pixel
        le32 "$size"
        le32 "$offset"
        offset=$((offset + size))
    done
    cat "$@"
} > "$output.new"
mv "$output.new" "$output"
