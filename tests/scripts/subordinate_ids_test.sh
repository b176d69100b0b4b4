#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/subordinate-ids.sh over copies of /etc/subuid, /etc/subgid and login.defs, a table of
# cases: what the tools would read afterwards (the first entry by name), or the command it names
# for root, or its refusal. As root the copies are changed through usermod --prefix; otherwise
# the printed command is judged.
#   tests/scripts/subordinate_ids_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf -- "$work"
mkdir -p -- "$work"
me=$(id -un)
failures=0 cases=0

# as_block USER:START:COUNT: the ids as usermod names them, FIRST-LAST.
as_block() {
    local start count
    IFS=: read -r _ start count <<< "$1"
    echo "$start-$((start + count - 1))"
}
# case NAME SUBUID SUBGID LOGIN_DEFS SUDO_USER EXPECT_UID EXPECT_GID [EXPECT_REPLACED]: the files'
# lines (\n between them), login.defs' extra lines, and the first entries by name expected after
# (USER:START:COUNT), or with EXPECT_REPLACED the replacing command's words expected instead.
case_() {
    local name=$1 subuid=$2 subgid=$3 defs=$4 sudo_user=$5 expect_uid=$6 expect_gid=$7 replaced=${8:-}
    local prefix=$work/$cases user=$me output status=0 got_uid got_gid
    cases=$((cases + 1))
    [ "$(id -u)" -ne 0 ] || [ -z "$sudo_user" ] || user=$sudo_user
    mkdir -p -- "$prefix/etc"
    { getent passwd root; getent passwd "$me"; echo "alice:x:1234:1234::/home/alice:/bin/sh"; } | sort -u > "$prefix/etc/passwd"
    { getent group root; getent group "$(id -gn)"; echo "alice:x:1234:"; } | sort -u > "$prefix/etc/group"
    cut -d: -f1 "$prefix/etc/passwd" | sed 's/$/:*:19000:0:99999:7:::/' > "$prefix/etc/shadow"
    cut -d: -f1 "$prefix/etc/group" | sed 's/$/:*::/' > "$prefix/etc/gshadow"
    printf '%b' "${subuid//USER/$user}" > "$prefix/etc/subuid"
    printf '%b' "${subgid//USER/$user}" > "$prefix/etc/subgid"
    printf 'SUB_UID_MIN 100000\nSUB_UID_MAX 600100000\nSUB_GID_MIN 100000\nSUB_GID_MAX 600100000\n%b' "$defs" \
        > "$prefix/etc/login.defs"
    output=$(env SETUP_ROOT="$prefix" SUDO_USER="$sudo_user" "$source_dir/scripts/subordinate-ids.sh" 2> "$prefix/stderr") || status=$?
    expect_uid=${expect_uid//USER/$user} expect_gid=${expect_gid//USER/$user} replaced=${replaced//USER/$user}
    if [ -n "$replaced" ]; then
        [ "$status" -eq 0 ] && [ "$output" = "sudo usermod --prefix $prefix $replaced" ] && return 0
        { echo "FAILED $name: expected 'sudo usermod --prefix $prefix $replaced', status 0; got '$output', status $status: $(cat "$prefix/stderr")"; failures=$((failures + 1)); }
        return 0
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAILED $name: status $status: $(cat "$prefix/stderr")"; failures=$((failures + 1)); return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        # Not root: the command that would give the entries expected, named instead of run.
        local expected="" words=""
        [ -z "$sudo_user" ] || { echo "skipped $name: SUDO_USER counts only for root"; return 0; }
        grep -q -x -F -- "$expect_uid" "$prefix/etc/subuid" || words="$words --add-subuids $(as_block "$expect_uid")"
        grep -q -x -F -- "$expect_gid" "$prefix/etc/subgid" || words="$words --add-subgids $(as_block "$expect_gid")"
        [ -z "$words" ] || expected="sudo usermod --prefix $prefix$words $user"
        [ "$output" = "$expected" ] ||
            { echo "FAILED $name: printed '$output', expected '$expected'"; failures=$((failures + 1)); }
        return 0
    fi
    got_uid=$(awk -F: -v name="$user" '$1 == name { print; exit }' "$prefix/etc/subuid")
    got_gid=$(awk -F: -v name="$user" '$1 == name { print; exit }' "$prefix/etc/subgid")
    if [ "$got_uid" != "$expect_uid" ] || [ "$got_gid" != "$expect_gid" ] || [ -n "$output" ]; then
        echo "FAILED $name: first entries '$got_uid' '$got_gid' (expected '$expect_uid' '$expect_gid'), printed '$output'"
        failures=$((failures + 1))
    fi
}

# Which ids the tools would map afterwards, case by case.
case_ "an entry by number is no entry: a block after it" '0:100000:65536\n' '0:100000:65536\n' '' '' \
    USER:165536:65536 USER:165536:65536
case_ "none at all: the first block at SUB_UID_MIN" '' '' '' '' USER:100000:65536 USER:100000:65536
case_ "a good entry by name: nothing to do" 'USER:300000:65536\n' 'USER:300000:65536\n' '' '' \
    USER:300000:65536 USER:300000:65536
case_ "overlapping ranges: the block after both" 'x:100000:70000\ny:150000:65536\n' 'x:100000:70000\ny:150000:65536\n' '' '' \
    USER:215536:65536 USER:215536:65536
case_ "SUB_GID_MIN counts for the group ids" '' '' 'SUB_GID_MIN 400000\n' '' USER:100000:65536 USER:400000:65536
case_ "a later good entry is not read: the small first one is to go" \
    'USER:100000:1000\nUSER:200000:65536\n' 'USER:100000:65536\n' '' '' '' '' '--del-subuids 100000-100999 USER'
case_ "a small first entry alone: replaced by a free block" 'USER:100000:1000\n' 'USER:100000:65536\n' '' '' '' '' \
    '--del-subuids 100000-100999 --add-subuids 101000-166535 USER'
case_ "under sudo the range is the asking user's" '' '' '' alice alice:100000:65536 alice:100000:65536

if [ "$failures" -gt 0 ]; then
    echo "$failures of $cases cases failed"
    exit 1
fi
echo "all $cases cases: the first entry by name, login.defs' bounds, the existing entries, SUDO_USER"
