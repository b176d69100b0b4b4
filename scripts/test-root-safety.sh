#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-root-safety: nothing a throwaway root's script mounts outlives it, and nothing that
# deletes folders deletes what it did not make.
# - A root is started as make test-debian starts one, through scripts/debian-root.sh: in its own
#   namespaces, /proc, /sys, /tmp and /dev mounted, and a command running inside. The root is a
#   folder with the machine's /usr bound in read-only (enough to run a command inside, with no
#   debootstrap). Its script is then ended by SIGHUP (a closed terminal), SIGINT, SIGQUIT,
#   SIGTERM and SIGKILL, sent to its process group as a terminal would; after each, no mount may
#   be left below the folder and no process in the root, and after the signals a script can
#   catch, the root must be gone.
# - make clean's script refuses a folder with a mount below it, names the mount, and leaves what
#   the mount shows as it was.
# - The scripts handed a folder they did not make (release, the reproducibility test, the roots)
#   refuse it and leave it as it was.
#   scripts/test-root-safety.sh FOLDER      (as root)
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$self")/.."
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh

# The root's side: run by the test below as its own process, like make test-debian's script.
if [ "${1:-}" = --hold ]; then
    root_isolate "$self" "$@"
    root=$2
    ready=$3
    # shellcheck disable=SC2317  # run by the traps
    cleanup() {
        local status=$?
        trap - EXIT
        set +e
        root_remove "$root"
        exit "$status"
    }
    root_traps cleanup
    mkdir -p "$root"/{proc,sys,tmp,dev,usr}
    for link in bin sbin lib lib64; do
        [ ! -e "/$link" ] || ln -sfn "usr/$link" "$root/$link"
    done
    root_mount "$root"
    mount --bind /usr "$root/usr"
    mount -o remount,bind,ro "$root/usr"
    # What is mounted in the namespace, for the test to see that the mounts were made.
    mounts_below "$root" > "$ready.tmp"
    mv "$ready.tmp" "$ready"
    root_wait root_run "$root" sleep 600
    exit 0
fi

[ $# -eq 1 ] || { echo "usage: scripts/test-root-safety.sh FOLDER" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "test-root-safety.sh: needs root (mount, chroot)" >&2; exit 1; }
own_folder "$1"
work=$(cd "$1" && pwd)
say() { echo "root-safety: $*"; }
failures=0
failed() {
    say "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The probe's own bind mount, made in the machine's namespace on purpose, goes whatever happens.
probe_mount=""
finish() {
    local status=$?
    [ -z "$probe_mount" ] || umount "$probe_mount" 2> /dev/null || true
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 131' QUIT
trap 'exit 143' TERM

# Waits up to SECONDS for COMMAND to succeed.
within() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
processes_in() {
    local process
    for process in /proc/[0-9]*; do
        [[ "$(readlink "$process/root" 2> /dev/null)" != "$1"* ]] || echo "${process#/proc/}"
    done
}
nothing_runs_in() { [ -z "$(processes_in "$1")" ]; }
# Whether any process of the process group is left (the root's script and all it started).
group_ended() {
    local stat rest
    for stat in /proc/[0-9]*/stat; do
        rest=$(cat "$stat" 2> /dev/null) || continue
        rest=${rest##*) }
        read -r _ _ _ group _ <<< "$rest"
        [ "$group" != "$1" ] || return 1
    done
}

for signal in HUP INT QUIT TERM KILL; do
    root=$work/root-$signal
    ready=$work/ready-$signal
    rm -f "$ready"
    remove_tree "$root"
    # In a session of its own, as a terminal's job is: the signal goes to its whole group. A job
    # this script puts in the background would ignore INT and QUIT, as a terminal's does not.
    setsid env --default-signal=INT,QUIT "$self" --hold "$root" "$ready" > "$work/hold-$signal.log" 2>&1 &
    holder=$!
    if ! within 30 test -s "$ready"; then
        failed "the root for $signal never came up; $work/hold-$signal.log:"
        cat "$work/hold-$signal.log" >&2
        kill -KILL -- "-$holder" 2> /dev/null || true
        continue
    fi
    for point in proc sys tmp dev usr; do
        grep -qx "$root/$point" "$ready" || failed "the root for $signal had no $point mounted inside"
    done
    within 10 test -n "$(processes_in "$root")" || failed "no process ran inside the root for $signal"
    [ -z "$(mounts_below "$root")" ] || failed "the root's mounts showed outside its namespace while it ran"

    kill -"$signal" -- "-$holder"
    within 30 group_ended "$holder" || failed "the root's script outlived SIG$signal by 30 s"
    # Reaped without bash's line about how the job ended.
    { wait "$holder" || true; } 2> /dev/null
    left=$(mounts_below "$root")
    [ -z "$left" ] || failed "after SIG$signal these are still mounted: $left"
    within 10 nothing_runs_in "$root" || failed "after SIG$signal processes still run in the root: $(processes_in "$root")"
    [ -x /usr/bin/env ] || failed "the machine's /usr lost files"
    if [ "$signal" = KILL ]; then
        # Nothing could clean up; what is left is a plain folder, which make clean removes.
        scripts/clean.sh "$root" || failed "make clean's script could not remove the root SIGKILL left"
    else
        [ ! -e "$root" ] || failed "the root survived SIG$signal, which its clean-up catches"
    fi
    [ ! -e "$root" ] && say "SIG$signal: the script ended, nothing stayed mounted or running, the root is gone"
done

# A folder with a mount below it, as an older version's root could leave: refused, and what the
# mount shows is left whole.
probe=$work/build-debian-probe
source=$work/bind-source
remove_tree "$probe"
mkdir -p "$probe/root/dev" "$source"
echo "a device node stands for this" > "$source/node"
mount --bind "$source" "$probe/root/dev"
probe_mount=$probe/root/dev
if refusal=$(scripts/clean.sh "$probe" 2>&1); then
    failed "make clean's script removed a folder with a mount below it"
elif [[ "$refusal" != *"$probe/root/dev"* ]]; then
    failed "make clean's script refused without naming the mount: $refusal"
fi
[ -f "$source/node" ] || failed "make clean's script deleted through the mount"
umount "$probe_mount"
probe_mount=""
scripts/clean.sh "$probe" || failed "make clean's script could not remove the folder once it was unmounted"
[ "$failures" -gt 0 ] || say "make clean's script refused a folder with a mount below it, naming the mount"

# A folder the scripts did not make, such as a home folder, is refused and left as it was.
someone=$work/someone-else
remove_tree "$someone"
mkdir -p "$someone"/{work,first,second,locales,root}
for folder in work first second locales root; do echo keep > "$someone/$folder/file"; done
for script in "scripts/release.sh $someone" "scripts/test-reproducible.sh $someone" \
    "scripts/test-debian.sh $someone bookworm"; do
    # shellcheck disable=SC2086  # the script and its arguments
    if $script > "$work/refusal.log" 2>&1; then
        failed "$script accepted a folder it did not make"
    fi
    grep -q "did not make" "$work/refusal.log" || { failed "$script did not say why it refused:"; cat "$work/refusal.log" >&2; }
done
for folder in work first second locales root; do
    [ "$(cat "$someone/$folder/file" 2> /dev/null)" = keep ] || failed "$someone/$folder was changed"
done
[ "$failures" -gt 0 ] || say "release, test-reproducible and test-debian refused a folder they did not make, and left it whole"

remove_tree "$someone"
if [ "$failures" -gt 0 ]; then
    say "$failures checks failed" >&2
    exit 1
fi
say "passed"
