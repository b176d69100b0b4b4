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
# - A SIGKILL of any one process of a run started by make, while the suite runs in the root (make,
#   the script's unshare, the run's init, the script, mmdebstrap, the hook, the suite) or while
#   sbuild builds a package in a root (sbuild), ends the whole run within seconds, leaving no
#   process, mount or unpacked root; what a killed init could not remove, the next run removes
#   before it starts.
# What make clean refuses, and the scripts' own folders and files, need no root: make test proves
# them (scripts/test-folders.sh).
#   scripts/test-root-safety.sh FOLDER
set -euo pipefail
self=$(realpath -- "$0")
# shellcheck source=scripts/roots.sh
. "$(dirname -- "$self")/roots.sh"

# The root's side: one run, contained as every root's run is (its cache is ROOTS_CACHE).
# "prepare" makes the roots the suite's and sbuild's runs use and writes their tarballs' paths; "making" and "installs"
# make a root afresh in a cache of their own (mmdebstrap downloads and unpacks it, then installs
# a package inside); "suite" runs in the cached root a stand-in for a test suite: a process that
# starts its own session, then one in a namespace without network, as a suite's Xvfb and tests
# are.
if [ "${1:-}" = --run ]; then
    contain "$@"
    phase=$2 tarball=${3:-}
    run_name=$phase
    log=/dev/stderr
    # shellcheck disable=SC2016  # the suite's hook is expanded by mmdebstrap's shell
    case "$phase" in
        prepare)
            root_tarball safety bookworm "" hello
            echo "$root_tar" > "$tarball"
            root_tarball safety-sbuild bookworm "" build-essential,fakeroot
            echo "$root_tar" >> "$tarball" ;;
        # A package build by sbuild in unshare mode, as the packager's, whose build waits.
        sbuild)
            run_folder
            source=$TEAPOT_RUN_TMP/source/stand-in-1.0
            mkdir -p -- "$source/debian/source" "$TEAPOT_RUN_TMP/home" "$TEAPOT_RUN_TMP/out"
            printf '%s\n' 'Source: stand-in' 'Maintainer: A <a@example.org>' '' 'Package: stand-in' \
                'Architecture: any' 'Description: stands in' ' for a build' > "$source/debian/control"
            printf '%s\n' '#!/usr/bin/make -f' 'build build-arch build-indep:' '	sleep 86403' \
                'binary binary-arch binary-indep clean:' '	true' > "$source/debian/rules"
            chmod 755 "$source/debian/rules"
            printf '%s\n' 'stand-in (1.0) bookworm; urgency=medium' '' '  * A build that waits.' '' \
                ' -- A <a@example.org>  Mon, 04 Jan 2027 10:00:00 +0000' > "$source/debian/changelog"
            echo '3.0 (native)' > "$source/debian/source/format"
            (cd -- "$source/.." && dpkg-source -b stand-in-1.0)
            printf '%s\n' "\$unshare_tmpdir_template = '$TEAPOT_RUN_TMP/sbuild.XXXXXXXXXX';" '1;' > "$TEAPOT_RUN_TMP/home/.sbuildrc"
            env HOME="$TEAPOT_RUN_TMP/home" TMPDIR="$TEAPOT_RUN_TMP" sbuild --chroot-mode=unshare --chroot="$tarball" \
                --dist=bookworm --no-apt-update --no-run-lintian --no-run-piuparts --no-run-autopkgtest \
                --build-dir="$TEAPOT_RUN_TMP/out" "$source/../stand-in_1.0.dsc" ;;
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

# within SECONDS COMMAND...: sets held to yes once COMMAND succeeds, within SECONDS, or to no.
within() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    held=yes
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || { held=no; return 0; }
        sleep 0.2
    done
}
# The user's subordinate ids, which own what an unshared root unpacks (the first entry by name).
read -r sub_first sub_count < <(awk -F: -v name="$(id -un)" '$1 == name { print $2, $3; exit } END { print 0, 0 }' \
    /etc/subuid 2> /dev/null || echo 0 0)
# What the machine shows outside the run: its mounts, the entries of the home, what the roots'
# tools would leave in the temporary folders (their folders, mmdebstrap.*, sbuild.* and run.*,
# and anything the user's subordinate ids own: neighbours' files do not count), and the
# binfmt_misc handlers with what each says.
machine_state() {
    findmnt --raw --noheadings --output TARGET,SOURCE,FSTYPE | sort
    local folder entry
    [ ! -d "$HOME" ] || find "$HOME" -mindepth 1 -maxdepth 1 -printf "$HOME: %f\n" 2> /dev/null | sort
    for folder in "${TMPDIR:-/tmp}" /var/tmp /dev/shm; do
        [ -d "$folder" ] || continue
        find "$folder" -mindepth 1 -maxdepth 1 -printf '%U %f\n' 2> /dev/null |
            awk -v folder="$folder" -v low="$sub_first" -v count="$sub_count" '
                $2 ~ /^(mmdebstrap|sbuild|run)\./ || ($1 >= low && $1 < low + count) { print folder ": " substr($0, index($0, " ") + 1) }' |
            sort
    done
    for entry in /proc/sys/fs/binfmt_misc/*; do
        [ -e "$entry" ] || continue
        echo "binfmt_misc: $(basename -- "$entry"): $(tr '\n' ' ' < "$entry" 2> /dev/null || true)"
    done
}
# changed_since BEFORE: what is new in the machine's state (or gone from it) since BEFORE and
# still so five seconds later: a neighbour's passing files (a compiler's) do not count.
changed_since() {
    local now first second
    now=$(machine_state)
    first=$(diff <(echo "$1") <(echo "$now") || true)
    [ -n "$first" ] || return 0
    sleep 5
    now=$(machine_state)
    second=$(diff <(echo "$1") <(echo "$now") || true)
    comm -12 <(sort <<< "$first") <(sort <<< "$second") | sed -n 's/^[<>] /    /p'
}
# The processes of a run: its process group, and the stand-in suite's (which have left it).
group_ended() { ! pgrep -g "$1" > /dev/null 2>&1; }
suite_processes() { pgrep -f 'sleep 8640[12]' || true; }
no_suite_left() { [ -z "$(suite_processes)" ]; }
# The runs' folders left in a cache's tmp/ (an unpacked root among them).
run_folders() { find "$1/tmp" -mindepth 1 -maxdepth 1 -name 'run.*' 2> /dev/null || true; }
# start RUN PHASE...: starts a run in the folder RUN, in a session of its own, as a terminal's
# job is: a signal to its group reaches it all. A job this script puts in the background would
# ignore INT and QUIT, as a terminal's does not. Sets started to its first process, watched by
# its process group, not as a job: bash would report how each ended.
start() {
    local run=$1
    shift
    remove_tree "$run"
    mkdir -p -- "$run"
    setsid env --default-signal=INT,QUIT ROOTS_CACHE="$run/cache" "$@" > "$run/run.log" 2>&1 &
    started=$!
    disown "$started"
}
# Waits until the run's log shows LINE.
reached() {
    local run=$1 line=$2
    # Runs at once, in CI beside the static checks and the roots' making on two processors,
    # where the first once took more than 120 s to reach its installs.
    within 600 grep -q -F "$line" "$run/run.log"
    [ "$held" = yes ] || { failed "the run never reached '$line' ($run/run.log):"; tail -n 5 "$run/run.log" >&2; }
}

# A root to run the stand-in suite in, made once (the kill test for "making" makes its own).
stage_cache=$work/cache
say "making the roots the suite's and sbuild's runs use"
ROOTS_CACHE=$stage_cache "$self" --run prepare "$work/root-tarball" > "$top/root-safety.log" 2>&1 ||
    { tail -n 20 "$top/root-safety.log" >&2; say "could not make a root" >&2; exit 1; }
suite_root=$(sed -n 1p "$work/root-tarball")
sbuild_root=$(sed -n 2p "$work/root-tarball")
# What each phase's line in the run's output is, once the run is in it.
declare -A phase_line=([making]='I: extracting archives' [installs]='I: installing remaining packages inside the chroot'
    [suite]='suite: running')
for phase in making installs suite; do
    before=$(machine_state)
    declare -A holder=()
    for signal in HUP INT QUIT TERM KILL; do
        start "$work/$phase-$signal" "$self" --run "$phase" "$suite_root"
        holder[$signal]=$started
    done
    for signal in HUP INT QUIT TERM KILL; do
        reached "$work/$phase-$signal" "${phase_line[$phase]}"
        kill -"$signal" -- "-${holder[$signal]}" 2> /dev/null || true
    done
    for signal in HUP INT QUIT TERM KILL; do
        within 180 group_ended "${holder[$signal]}"
        [ "$held" = yes ] || failed "the run outlived SIG$signal at its $phase by 180 s"
    done
    within 30 no_suite_left
    [ "$held" = yes ] ||
        failed "after the signals at the $phase, the suite's processes still run: $(suite_processes | paste -sd ' ')"
    changed=$(changed_since "$before")
    [ -z "$changed" ] || { failed "after the signals at the $phase, the machine changed:"; echo "$changed" >&2; }
    for signal in HUP INT QUIT TERM KILL; do
        run=$work/$phase-$signal
        status=0
        scripts/clean.sh "$run/cache" > "$run/clean.log" 2>&1 || status=$?
        [ "$status" -eq 0 ] ||
            { failed "make clean's script could not remove what SIG$signal at the $phase left:"; cat "$run/clean.log" >&2; }
        [ ! -e "$run/cache" ] || failed "what SIG$signal at the $phase left is still there after make clean's script"
    done
    [ "$failures" -gt 0 ] ||
        say "$phase: every signal ended the run, nothing was left running or mounted, nothing new outside the build folder"
done

# One process of a run started by make killed alone, while the suite runs in the root.
# the_process RUN WHICH: prints the process WHICH of the run whose first process (make) is RUN's.
the_process() {
    local make_pid=$1 which=$2 unshare_pid init_pid
    unshare_pid=$(pgrep -P "$make_pid" | sed -n 1p || true)
    init_pid=$(pgrep -P "${unshare_pid:-0}" | sed -n 1p || true)
    case "$which" in
        make) echo "$make_pid" ;;
        unshare) echo "$unshare_pid" ;;
        init) echo "$init_pid" ;;
        script) pgrep -P "${init_pid:-0}" | sed -n 1p || true ;;
        mmdebstrap) pgrep -o -g "$make_pid" -x mmdebstrap || true ;;
        hook) ps -o pid=,comm=,args= -g "$make_pid" | awk '$2 == "sh" && /suite: running/ { print $1; exit }' ;;
        suite) pgrep -f 'sleep 86402' -g "$make_pid" | sed -n 1p || true ;;
        sbuild) pgrep -o -g "$make_pid" -x sbuild || true ;;
    esac
}
sbuild_building() { pgrep -f 'sleep 86403' > /dev/null; }
sbuild_ended() { ! pgrep -f 'sleep 86403' > /dev/null; }
# shellcheck disable=SC2016  # make's variables
printf '%s\n' 'run:' '	exec "$(SCRIPT)" --run "$(PHASE)" "$(TARBALL)"' > "$work/Makefile"
before=$(machine_state)
processes=(make unshare init script mmdebstrap hook suite sbuild)
declare -A holder=()
for which in "${processes[@]}"; do
    if [ "$which" = sbuild ]; then
        start "$work/one-$which" make -s -f "$work/Makefile" SCRIPT="$self" PHASE=sbuild TARBALL="$sbuild_root"
    else
        start "$work/one-$which" make -s -f "$work/Makefile" SCRIPT="$self" PHASE=suite TARBALL="$suite_root"
    fi
    holder[$which]=$started
done
for which in "${processes[@]}"; do
    if [ "$which" = sbuild ]; then
        # sbuild writes its log to a file, and its build runs in a session of its own.
        within 600 sbuild_building
        [ "$held" = yes ] || { failed "sbuild's build never began ($work/one-$which/run.log):"; tail -n 5 "$work/one-$which/run.log" >&2; }
    else
        reached "$work/one-$which" 'suite: running'
    fi
    victim=$(the_process "${holder[$which]}" "$which")
    if [ -z "$victim" ]; then
        failed "no $which process found in the run started by make"
        kill -KILL -- "-${holder[$which]}" 2> /dev/null || true
        continue
    fi
    kill -KILL "$victim"
done
for which in "${processes[@]}"; do
    within 30 group_ended "${holder[$which]}"
    [ "$held" = yes ] || failed "the run outlived a SIGKILL of its $which by 30 s: $(pgrep -a -g "${holder[$which]}" || true)"
done
within 30 no_suite_left
[ "$held" = yes ] || failed "after the single SIGKILLs, the suite's processes still run: $(suite_processes | paste -sd ' ')"
within 30 sbuild_ended
[ "$held" = yes ] || failed "after a SIGKILL of sbuild, its build still runs"
changed=$(changed_since "$before")
[ -z "$changed" ] || { failed "after the single SIGKILLs, the machine changed:"; echo "$changed" >&2; }
for which in "${processes[@]}"; do
    left=$(run_folders "$work/one-$which/cache")
    if [ "$which" = init ]; then
        # Killed with its namespace, the init removed nothing; the next run does, before it starts.
        [ -n "$left" ] || failed "a SIGKILL of the init left no run's folder to remove (was the run contained?)"
        status=0
        ROOTS_CACHE=$work/one-$which/cache "$self" --run suite /nonexistent.tar > "$work/one-$which/next.log" 2>&1 || status=$?
        left=$(run_folders "$work/one-$which/cache")
    fi
    [ -z "$left" ] || failed "a SIGKILL of the $which left the run's folder (an unpacked root) behind: $left"
done
[ "$failures" -gt 0 ] ||
    say "a SIGKILL of any one process (${processes[*]}) ended the whole run, leaving no process, mount or unpacked root"

remove_tree "$work"
if [ "$failures" -gt 0 ]; then
    say "$failures checks failed" >&2
    exit 1
fi
say "passed"
