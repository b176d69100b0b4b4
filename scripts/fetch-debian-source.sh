#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches and unpacks one Debian source package into a folder, with apt's own checks of the
# signed archive index and of every file's hash, and without touching the machine's apt set-up:
# the source entries are derived from the machine's own package entries into a private list,
# and apt keeps its indexes and caches beside them. With a VERSION, that version of it; with a
# SHA256 as well, its .dsc must have that hash (the .dsc holds the hashes of the package's other
# files, which dpkg-source checks as it unpacks them).
#   scripts/fetch-debian-source.sh PACKAGE FOLDER [VERSION [SHA256]]
# Its status says which step failed: 3 the version is not in the archive, 4 its .dsc is not the
# pinned one, 5 it could not be unpacked; 1 anything else.
set -euo pipefail
package=$1
folder=$2
version=${3:-}
dsc_sha256=${4:-}
apt_dir="$folder/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# deb822 .sources files: the same entries, of type deb-src.
for entries in /etc/apt/sources.list.d/*.sources; do
    [ -f "$entries" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$entries" > "$apt_dir/sources.list.d/$(basename "$entries")"
done
# One-line lists: every "deb" line once more as "deb-src".
: > "$apt_dir/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >> "$apt_dir/sources.list"
done

# apt fetches as its own unprivileged user where it can; the private folders belong to whoever
# runs this, so apt is told to fetch as that user rather than warn that it cannot.
apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}
# A source that offers no source index only warns here; the package must still be found below.
apt_private update || echo "fetch-debian-source.sh: some source indexes could not be fetched" >&2
cd "$folder"
if [ -z "$version" ]; then
    apt_private source "$package"
    exit 0
fi
if ! apt_private source --download-only "$package=$version"; then
    offered=$(apt_private showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ' || true)
    echo "fetch-debian-source.sh: $package $version is not in this machine's package archive, which offers: ${offered:-none}" >&2
    exit 3
fi
dsc="${package}_${version#*:}.dsc"
if [ -n "$dsc_sha256" ]; then
    echo "$dsc_sha256  $dsc" | sha256sum --check --strict --quiet ||
        { echo "fetch-debian-source.sh: $dsc is not the pinned one (SHA-256 $dsc_sha256)" >&2; exit 4; }
fi
dpkg-source -x "$dsc" ||
    { echo "fetch-debian-source.sh: $dsc was fetched, but dpkg-source could not unpack it" >&2; exit 5; }
