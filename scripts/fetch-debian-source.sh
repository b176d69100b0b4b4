#!/bin/sh
# SPDX-License-Identifier: MIT
# Fetches and unpacks one Debian source package into a folder, with apt's own checks of the
# signed archive index and of every file's hash, and without touching the machine's apt set-up:
# the source entries are derived from the machine's own package entries into a private list,
# and apt keeps its indexes and caches beside them.
#   scripts/fetch-debian-source.sh PACKAGE FOLDER
set -eu
package=$1
folder=$2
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
apt_private source "$package"
