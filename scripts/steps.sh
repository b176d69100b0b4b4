# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# A script's steps, each stopping the run at its first failure and naming it. Sourced by the
# bash scripts that run long steps with their output in a log (the roots' scripts, the release,
# the Windows build); they set run_name (the name their lines start with) and log (where the
# steps' output goes).
# - set -e holds everywhere, in functions and command substitutions too: no step is run in a
#   condition (if, ||, !), where bash would turn it off for everything inside.
# - The first command that fails ends the run: the ERR trap names the stage the run was in and
#   the command, shows the log's end, and exits with the command's status.

set -eE -o pipefail
shopt -s inherit_errexit

# stage TEXT...: says what the run does next, and how long it has taken so far; a failure from
# here on names it.
stage() {
    current_stage=$*
    # shellcheck disable=SC2154  # set by the script that sources this file
    printf '%s: [%4d s] %s\n' "$run_name" "$SECONDS" "$*"
}
# fail TEXT...: ends the run, saying why and naming the log.
fail() {
    trap - ERR
    # shellcheck disable=SC2154
    printf '%s: %s; the whole log is %s\n' "$run_name" "$*" "$log" >&2
    exit 1
}
# quietly COMMAND...: runs a step with its output in the log; the ERR trap names it if it fails.
quietly() {
    quiet_step=$*
    "$@" >> "$log" 2>&1
    quiet_step=""
}
# step_status VARIABLE COMMAND...: runs COMMAND with set -e in force inside it (a condition
# would turn it off there) and sets VARIABLE to its status, for a step whose failure the script
# reports itself.
# shellcheck disable=SC2034  # step_status_of names the caller's variable
step_status() {
    local -n step_status_of=$1
    shift
    step_status_of=0
    "$@" &
    wait "$!" || step_status_of=$?
}
# The ERR trap: only the script's own shell reports (a command substitution's failure is the
# failure of the command that holds it).
step_failed() {
    local status=$1 command=$2
    trap - ERR
    if [ "$BASH_SUBSHELL" -eq 0 ]; then
        [ ! -f "$log" ] || tail -n 40 -- "$log" >&2
        printf '%s: FAILED %s: %s (status %d, in %s%s); the whole log is %s\n' "$run_name" \
            "${current_stage:-at the start}" "$command" "$status" "${FUNCNAME[1]:-the script}" \
            "${quiet_step:+, in quietly $quiet_step}" "$log" >&2
    fi
    exit "$status"
}
current_stage="" quiet_step="" run_name=${run_name:-${0##*/}} log=${log:-/dev/null}
trap 'step_failed "$?" "$BASH_COMMAND"' ERR
