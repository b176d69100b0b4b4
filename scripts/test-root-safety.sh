#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-root-safety: what the scripts that make and use roots, and make clean, promise, in a
# build path that holds a space.
# - A root's run (scripts/roots.sh) killed by SIGHUP (a closed terminal), SIGINT, SIGQUIT, SIGTERM
#   and SIGKILL, sent to its process group as a terminal would, while mmdebstrap makes the root,
#   while it installs the root's packages, and while a suite runs in it (with a process of its
#   own session inside), leaves no process running, nothing mounted, no new file in the machine's
#   temporary folders or the home, and the kernel's binfmt_misc handlers as they were; what is
#   left in the build folder, make clean removes.
# What make clean refuses, and the scripts' own folders and files, need no root: make test proves
# them (scripts/test-folders.sh).
#   scripts/test-root-safety.sh FOLDER
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$self")/.."
# shellcheck source=scripts/roots.sh
. scripts/roots.sh

# The root's side: one run, as the kill test starts it. "making" and "installs" make a root
# afresh in a cache of their own (mmdebstrap downloads and unpacks it, then installs a package
# inside); "suite" runs in the cached root a stand-in for a test suite: a process that starts its
# own session, then one in a namespace without network, as a suite's Xvfb and tests are.
if [ "${1:-}" = --run ]; then
    phase=$2 cache=$3 tarball=${4:-}
    run_name=$phase
    log=/dev/stderr
    # shellcheck disable=SC2034  # read by roots.sh
    roots_cache=$cache
    # shellcheck disable=SC2016  # the suite's hook is expanded by mmdebstrap's shell
    case "$phase" in
        making | installs) root_tarball safety bookworm "" hello ;;
        suite) root_run "$tarball" bookworm "" 'echo "suite: starting"' \
            'chroot "$1" setsid sleep 86401 < /dev/null > /dev/null 2>&1 &
             echo "suite: running"; unshare --net --fork --kill-child chroot "$1" sleep 86402' ;;
    esac
    exit 0
fi

[ $# -eq 1 ] || { echo "usage: scripts/test-root-safety.sh FOLDER" >&2; exit 2; }
own_folder "$1"
top=$(cd -- "$1" && pwd)
work="$top/with a space"
remove_tree "$work"
mkdir -p -- "$work"
say() { echo "root-safety: $*"; }
failures=0
failed() {
    say "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Waits up to SECONDS for COMMAND to succeed.
within() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
# What the machine shows outside the run: its mounts, the entries of its temporary folders and
# of the home, and the binfmt_misc handlers with what each says.
machine_state() {
    findmnt --raw --noheadings --output TARGET,SOURCE,FSTYPE | sort
    local folder entry
    for folder in "${TMPDIR:-/tmp}" /var/tmp /dev/shm "$HOME"; do
        [ -d "$folder" ] || continue
        find "$folder" -mindepth 1 -maxdepth 1 -printf "$folder: %f\n" 2> /dev/null | sort
    done
    for entry in /proc/sys/fs/binfmt_misc/*; do
        [ -e "$entry" ] || continue
        echo "binfmt_misc: $(basename -- "$entry"): $(tr '\n' ' ' < "$entry" 2> /dev/null)"
    done
}
# The processes of a run: its process group, and the stand-in suite's (which have left it).
group_ended() { ! pgrep -g "$1" > /dev/null 2>&1; }
suite_processes() { pgrep -f 'sleep 8640[12]' || true; }
no_suite_left() { [ -z "$(suite_processes)" ]; }

# A root to run the stand-in suite in, made once (the kill test for "making" makes its own).
stage_cache=$work/cache
run_name=root-safety
log=$top/root-safety.log
new_file "$log"
roots_cache=$stage_cache
say "making the root the suite's runs use"
root_tarball safety bookworm "" hello || { tail -n 20 "$log" >&2; say "could not make a root" >&2; exit 1; }
suite_root=$root_tar
# What each phase's line in the run's output is, once the run is in it.
declare -A phase_line=([making]='I: extracting archives' [installs]='I: installing remaining packages inside the chroot'
    [suite]='suite: running')
for phase in making installs suite; do
    before=$(machine_state)
    declare -A holder=()
    for signal in HUP INT QUIT TERM KILL; do
        run=$work/$phase-$signal
        remove_tree "$run"
        mkdir -p -- "$run"
        # In a session of its own, as a terminal's job is: the signal goes to its whole group. A
        # job this script puts in the background would ignore INT and QUIT, as a terminal's does not.
        setsid env --default-signal=INT,QUIT "$self" --run "$phase" "$run/cache" "$suite_root" > "$run/run.log" 2>&1 &
        holder[$signal]=$!
        # Watched by its process group, not as a job: bash would report how each ended.
        disown "$!"
    done
    for signal in HUP INT QUIT TERM KILL; do
        run=$work/$phase-$signal
        # Five runs at once, in CI beside the static checks and the roots' making on two
        # processors, where the first once took more than 120 s to reach its installs.
        if ! within 600 grep -q -F "${phase_line[$phase]}" "$run/run.log"; then
            failed "the run never reached its $phase ($run/run.log):"
            tail -n 5 "$run/run.log" >&2
        fi
        kill -"$signal" -- "-${holder[$signal]}" 2> /dev/null || true
    done
    for signal in HUP INT QUIT TERM KILL; do
        run=$work/$phase-$signal
        within 180 group_ended "${holder[$signal]}" || failed "the run outlived SIG$signal at its $phase by 180 s"
    done
    within 30 no_suite_left ||
        failed "after the signals at the $phase, the suite's processes still run: $(suite_processes | paste -sd ' ')"
    after=$(machine_state)
    if [ "$after" != "$before" ]; then
        failed "after the signals at the $phase, the machine changed:"
        diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] /    /p' >&2 || true
    fi
    for signal in HUP INT QUIT TERM KILL; do
        run=$work/$phase-$signal
        scripts/clean.sh "$run/cache" > "$run/clean.log" 2>&1 ||
            { failed "make clean's script could not remove what SIG$signal at the $phase left:"; cat "$run/clean.log" >&2; }
        [ ! -e "$run/cache" ] || failed "what SIG$signal at the $phase left is still there after make clean's script"
    done
    [ "$failures" -gt 0 ] ||
        say "$phase: every signal ended the run, nothing was left running or mounted, nothing new outside the build folder"
done

remove_tree "$work"
if [ "$failures" -gt 0 ]; then
    say "$failures checks failed" >&2
    exit 1
fi
say "passed"
