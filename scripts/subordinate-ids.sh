#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The range of subordinate ids an unprivileged root maps (65536 user and group ids), judged the
# way mmdebstrap and sbuild read it: the first entry of /etc/subuid and of /etc/subgid whose
# name is the user's, never one by number nor a later one. Run by scripts/setup.sh for the jobs
# that make roots.
# - No entry: the lowest free block within login.defs' SUB_UID_MIN..SUB_UID_MAX (SUB_GID_* for
#   the group ids), beside every entry there, is given to the user (usermod --add-subuids and
#   --add-subgids), as root directly, saying so; otherwise the command is printed.
# - A first entry too small is the user's own, which something else may use: the command that
#   removes it (and adds a block, unless a later entry of the user's is large enough) is printed,
#   never run.
# The user is the caller, or under sudo the user who asked (SUDO_USER). Prints the commands
# only root can run, one a line, for whoever has root; fails when no block is free.
#   scripts/subordinate-ids.sh
# SETUP_ROOT names a copy of the machine's files to judge and change instead (its etc/subuid,
# etc/subgid, etc/login.defs and passwd, through usermod --prefix): the test's own.
set -euo pipefail
prefix=${SETUP_ROOT:-}
wanted=65536
user=$(id -un)
[ "$(id -u)" -ne 0 ] || [ -z "${SUDO_USER:-}" ] || user=$SUDO_USER

# login_def NAME DEFAULT: NAME's value in login.defs, or DEFAULT.
login_def() {
    local value
    value=$(awk -v name="$1" '$1 == name { value = $2 } END { print value }' "$prefix/etc/login.defs" 2> /dev/null || true)
    echo "${value:-$2}"
}
# free_block FILE LOW HIGH: the lowest block of $wanted ids within LOW..HIGH that no entry of
# FILE holds, as FIRST-LAST, or nothing.
free_block() {
    awk -F: -v low="$2" -v high="$3" -v wanted="$wanted" '
        NF >= 3 { n++; start[n] = $2 + 0; end[n] = $2 + $3 }
        END {
            first = low
            for (moved = 1; moved;) {
                moved = 0
                for (i = 1; i <= n; i++) if (first < end[i] && start[i] < first + wanted) { first = end[i]; moved = 1 }
            }
            if (first + wanted - 1 <= high) printf "%d-%d\n", first, first + wanted - 1
        }' "$1" 2> /dev/null || true
}

add=() replace=()
for kind in uid gid; do
    file=$prefix/etc/sub$kind
    upper=${kind^^}
    # The first entry by name: "START COUNT", or nothing.
    entry=$(awk -F: -v name="$user" '$1 == name { print $2, $3; exit }' "$file" 2> /dev/null || true)
    count=${entry#* }
    if [ -n "$entry" ] && [ "$count" -ge "$wanted" ]; then
        continue
    fi
    block=$(free_block "$file" "$(login_def "SUB_${upper}_MIN" 100000)" "$(login_def "SUB_${upper}_MAX" 600100000)")
    if [ -z "$block" ]; then
        echo "subordinate-ids: no free block of $wanted subordinate ${kind}s is left in $file" >&2
        exit 1
    fi
    if [ -z "$entry" ]; then
        add+=("--add-sub${kind}s" "$block")
    else
        start=${entry% *}
        echo "subordinate-ids: $user's first entry in $file gives $count ids, fewer than the $wanted a root maps," \
            "and mmdebstrap and sbuild read no other" >&2
        replace+=("--del-sub${kind}s" "$start-$((start + count - 1))")
        # A later entry of the user's that is large enough is read once the first is gone.
        awk -F: -v name="$user" -v wanted="$wanted" '$1 == name && $3 >= wanted { found = 1 } END { exit !found }' "$file" ||
            replace+=("--add-sub${kind}s" "$block")
    fi
done

usermod=(usermod ${prefix:+--prefix "$prefix"})
if [ ${#add[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        "${usermod[@]}" "${add[@]}" "$user"
        echo "subordinate-ids: gave $user the subordinate ids ${add[*]} (in $prefix/etc/subuid and $prefix/etc/subgid), which the roots map" >&2
    else
        echo "sudo ${usermod[*]} ${add[*]} $user"
    fi
fi
[ ${#replace[@]} -eq 0 ] || echo "sudo ${usermod[*]} ${replace[*]} $user"
