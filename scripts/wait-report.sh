#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sums up the record of the tests' waits (TEAPOT_WAIT_LOG): for each place a wait is written and
# each deadline it is given there, the slowest time it took, how often it ran and ran out, and
# the margin, the deadline over the slowest time. Under 3, or any wait that ran out, is marked.
#   scripts/wait-report.sh LOG
set -euo pipefail
printf '%-30s %11s %11s %6s %8s %7s\n' "where" "deadline" "slowest" "runs" "ran out" "margin"
awk '
    {
        key = $1 " " $2
        count[key]++
        if (!(key in slowest) || $3 > slowest[key]) slowest[key] = $3
        if ($4 == 0) ranOut[key]++
    }
    END {
        for (key in count) {
            split(key, part, " ")
            margin = slowest[key] > 0 ? sprintf("%.0fx", part[2] / slowest[key]) : "-"
            marked = (ranOut[key] > 0 || (slowest[key] > 0 && part[2] / slowest[key] < 3)) ? "  <" : ""
            printf("%-30s %8d ms %8d ms %6d %8d %7s%s\n", part[1], part[2], slowest[key], count[key],
                   ranOut[key] + 0, margin, marked)
        }
    }' "$1" | sort
