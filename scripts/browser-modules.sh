#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser suite's dependencies, puppeteer-core, axe-core and pngjs at the versions
# tests/browser/package-lock.json pins (with every package's hash), fetched by npm into
# FOLDER/node_modules, npm's cache and logs in FOLDER too; no package's install script is run.
# Where npm cannot fetch them (no network), it says so and ends well: the browser suite then says
# what it is missing.
#   scripts/browser-modules.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
here=$(cd -- "$(dirname -- "$0")" && pwd)
# shellcheck source=scripts/folders.sh
. "$here/folders.sh"
folder=$1
own_folder "$folder"
folder=$(cd -- "$folder" && pwd)
for file in package.json package-lock.json .npmrc; do
    new_file "$folder/$file"
    cat -- "$here/../tests/browser/$file" > "$folder/$file"
done
cd -- "$folder"
export npm_config_cache="$folder/npm-cache" npm_config_update_notifier=false npm_config_audit=false \
    npm_config_fund=false
if ! npm ci --ignore-scripts --no-audit --no-fund --loglevel=error; then
    echo "npm could not fetch the browser suite's modules into $folder/node_modules;" \
        "the browser suite will say so (it needs the network once)" >&2
    remove_tree "$folder/node_modules"
fi
