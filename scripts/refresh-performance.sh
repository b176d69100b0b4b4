#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make bench-docs: puts one bench run's summary and table into docs/performance.md, between the
# page's "begin:" and "end:" markers; the prose around them is the page's own.
#   scripts/refresh-performance.sh BENCH_OUTPUT_FOLDER PAGE
set -euo pipefail
results=$1
page=$2
[ -s "$results/summary.md" ] || { echo "refresh-performance.sh: $results/summary.md is empty: run a full make bench" >&2; exit 1; }
awk -v summary="$results/summary.md" -v table="$results/table.txt" '
    /<!-- end: / { skipping = 0 }
    !skipping { print }
    /<!-- begin: summary -->/ { while ((getline line < summary) > 0) print line; skipping = 1 }
    /<!-- begin: table -->/ {
        print "```"; while ((getline line < table) > 0) print line; print "```"; skipping = 1
    }
' "$page" > "$page.new"
mv "$page.new" "$page"
echo "refreshed $page from $results"
