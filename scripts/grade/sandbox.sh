# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The sandbox every step of grading that touches a student's work runs in: bubblewrap with every
# namespace of its own (no network but its own loopback, its own processes, its own host name),
# the system read-only and nothing else of the machine in view (no home, no teacher's tree, no
# other submission: only the folders a step binds), a private /tmp and home of a bounded size,
# a clean environment, and limits on time, address space, processes, open files, file size and
# core dumps. Sourced by the grading scripts.
#
# The limits can be set from the environment (the hostile table test makes them small):
#   GRADE_SECONDS      wall-clock seconds a step may take (default 300)
#   GRADE_MEMORY_MB    address space of each process, in MiB (default 4096)
#   GRADE_PROCESSES    processes and threads in one sandbox (default 256)
#   GRADE_FILES        open files of each process (default 256)
#   GRADE_FILE_MB      largest file a process may write, in MiB (default 64)
#   GRADE_TMP_MB       size of the private /tmp and of the private home, in MiB (default 256)
#   GRADE_SANDBOX_UID  the user the sandbox runs as when grading runs as root (default 2147483646)
#   GRADE_FRAME_SECONDS  wall-clock seconds recording a frame page may take (default
#                      GRADE_SECONDS: a recording replays the frame call by call, about ten
#                      times the check's time)
#
# The process limit is set inside the sandbox, once its user namespace exists: the kernel then
# counts it against the processes of that namespace alone, so a fork bomb is stopped at its own
# limit whatever else the user runs, and two sandboxes never share one allowance (measured: two
# sandboxes at once with a limit of 20 each forked 18 apiece). Set before the namespace exists,
# the limit would be checked against all the user's processes instead. Root is exempt from it
# whatever the namespace (a sandbox of root's forked 60 under a limit of 20), and bwrap's --uid
# changes only the id seen inside, not the one the kernel counts, so as root the sandbox runs as
# a user of its own (GRADE_SANDBOX_UID, which no account should hold; bwrap takes ids below 2^31),
# which also keeps it from the files of root that a binding might show. Every sandbox is tied to the process that starts it: when that one
# dies, however (SIGKILL included), the kernel kills the sandbox and all it started.

GRADE_SECONDS=${GRADE_SECONDS:-300}
GRADE_MEMORY_MB=${GRADE_MEMORY_MB:-4096}
GRADE_PROCESSES=${GRADE_PROCESSES:-256}
GRADE_FILES=${GRADE_FILES:-256}
GRADE_FILE_MB=${GRADE_FILE_MB:-64}
GRADE_TMP_MB=${GRADE_TMP_MB:-256}
GRADE_SANDBOX_UID=${GRADE_SANDBOX_UID:-2147483646}
GRADE_FRAME_SECONDS=${GRADE_FRAME_SECONDS:-$GRADE_SECONDS}
for limit in GRADE_SECONDS GRADE_MEMORY_MB GRADE_PROCESSES GRADE_FILES GRADE_FILE_MB GRADE_TMP_MB GRADE_SANDBOX_UID \
    GRADE_FRAME_SECONDS; do
    case ${!limit} in
        '' | *[!0-9]* | 0) echo "$limit is '${!limit}', not a whole number above 0" >&2; exit 2 ;;
    esac
done
unset limit

# A step that runs no sandbox of its own inside (unpacking, building) adds --unshare-user
# --disable-userns, so that nothing in it can make a user namespace of its own.

# The user a sandbox's files are written as: the grader's own, or as root the sandbox's user.
sandbox_owner() {
    if [ "$(id -u)" -eq 0 ]; then echo "$GRADE_SANDBOX_UID"; else id -u; fi
}

# hand_to_sandbox FOLDER...: makes each folder writable by the sandbox's user (as root, its own
# user; otherwise nothing to do). take_back FOLDER...: gives what the sandbox wrote there back to
# the grader, never following a link it left.
hand_to_sandbox() {
    [ "$(id -u)" -eq 0 ] || return 0
    chown -- "$GRADE_SANDBOX_UID:$GRADE_SANDBOX_UID" "$@"
}
take_back() {
    [ "$(id -u)" -eq 0 ] || return 0
    chown -R --no-dereference -- 0:0 "$@"
}

# sandbox_command [SECONDS] BWRAP_OPTION... --: sets the array sandbox to the command that runs
# what follows it in a sandbox with the bindings given (--ro-bind SOURCE DEST, --bind SOURCE
# DEST, --tmpfs DEST, --setenv NAME VALUE ...), whose status is 137 when the time limit ended it.
# The caller runs it, with standard input from /dev/null:
#   sandbox_command 120 --bind "$out" /grade/out --
#   "${sandbox[@]}" COMMAND... < /dev/null > LOG 2>&1 || status=$?
# A command, not a function, so that the status can be taken without turning set -e off in the
# setting up.
sandbox_command() {
    local seconds=$GRADE_SECONDS
    case $1 in [0-9]*) seconds=$1; shift ;; esac
    local options=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ "${1:-}" = -- ] || { echo "sandbox_command: no -- after the options" >&2; return 2; }
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        as_user=(--reuid="$GRADE_SANDBOX_UID" --regid="$GRADE_SANDBOX_UID" --clear-groups)
    fi
    local system=()
    local top
    for top in bin sbin lib lib32 lib64 libx32; do
        if [ -L "/$top" ]; then
            system+=(--symlink "$(readlink "/$top")" "/$top")
        elif [ -d "/$top" ]; then
            system+=(--ro-bind "/$top" "/$top")
        fi
    done
    local tmp_bytes=$((GRADE_TMP_MB * 1048576))
    # The time limit twice: inside, so that the command's own processes are ended first; outside,
    # in case what runs inside stops the inner timeout. Both tied to the caller by pdeathsig.
    # shellcheck disable=SC2034  # run by the caller
    sandbox=(setpriv --pdeathsig KILL -- timeout -s KILL $((seconds + 15)) \
        setpriv --pdeathsig KILL "${as_user[@]}" -- \
        bwrap --unshare-all --die-with-parent --new-session --clearenv --hostname sandbox \
        --uid 1000 --gid 1000 \
        --ro-bind /usr /usr --ro-bind /etc /etc "${system[@]}" \
        --proc /proc --dev /dev \
        --size "$tmp_bytes" --tmpfs /tmp \
        --size "$tmp_bytes" --tmpfs /home/student \
        --setenv HOME /home/student --setenv USER student --setenv PATH /usr/bin:/bin --setenv TMPDIR /tmp \
        --setenv LANG C.UTF-8 --setenv MESA_SHADER_CACHE_DISABLE true \
        "${options[@]}" \
        --chdir /tmp \
        /usr/bin/prlimit --nproc="$GRADE_PROCESSES" --nofile="$GRADE_FILES" \
        --as=$((GRADE_MEMORY_MB * 1048576)) --fsize=$((GRADE_FILE_MB * 1048576)) --core=0 -- \
        /usr/bin/timeout -s KILL "$seconds")
}
