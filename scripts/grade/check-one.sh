#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One submission graded: unpacked in a sandbox, its src/ laid over the class's tree, the program
# built in a sandbox, and each exercise checked in a sandbox of its own by the teacher's checker
# (never one from the submission), each sandbox with its own Xvfb, no network and limits
# (scripts/grade/sandbox.sh). What it finds goes into OUT:
#   OUT/name                 the student's name, as the submission's file or folder is named
#   OUT/unpacked.json        what was refused, changed in src/, or changed elsewhere and not used
#   OUT/build.log, OUT/build.status   the build's output (the first MiB) and status
#   OUT/exercise-N/status    solved, not solved, or not checked
#   OUT/exercise-N/checker.txt        the check's own words; beside them its pictures
#                            (side-by-side.png, seen.png, expected.png, difference.png) and
#                            what the program printed (output.txt, errors.txt, the first 64 KiB)
#   OUT/exercise-N/frame/    the program's own frame page, made afterwards by
#                            scripts/grade/frame-one.sh (or frame-why.txt, saying why there is none)
#   OUT/results.json         the submission's results in Gradescope's format
# A second run with the same submission, teacher's commit and limits reuses what is there.
#   scripts/grade/check-one.sh TEACHER SUBMISSION OUT EXERCISE...
# TEACHER is the folder scripts/grade/prepare.sh made; OUT a folder of the grading scripts' own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/folders.sh
. "$here/../folders.sh"
# shellcheck source=scripts/grade/sandbox.sh
. "$here/sandbox.sh"
[ $# -ge 4 ] || { echo "usage: scripts/grade/check-one.sh TEACHER SUBMISSION OUT EXERCISE..." >&2; exit 2; }
teacher=$(cd -- "$1" && pwd)
submission=$2
own_folder "$3"
out=$(cd -- "$3" && pwd)
shift 3
exercises=("$@")
for n in "${exercises[@]}"; do
    case $n in [1-9] | 1[0-2]) ;; *) echo "no exercise $n (1 to 12)" >&2; exit 2 ;; esac
done
[ -f "$teacher/ready" ] || { echo "$teacher is not ready: scripts/grade/prepare.sh makes it" >&2; exit 2; }
checker=$teacher/checker/tests/teapot_check_exercise
[ -e "$submission" ] || [ -L "$submission" ] || { echo "no submission $submission" >&2; exit 2; }
# The submission is read where it is, never followed through a link.
[ ! -L "$submission" ] || submission_link=1

# The student is named by the file or folder, without its archive or patch ending.
base=$(basename -- "$submission")
kind=
case $base in
    *.tar.gz) name=${base%.tar.gz}; kind=tar ;;
    *.tgz) name=${base%.tgz}; kind=tar ;;
    *.tar) name=${base%.tar}; kind=tar ;;
    *.zip) name=${base%.zip}; kind=zip ;;
    *.patch) name=${base%.patch}; kind="patch" ;;
    *.diff) name=${base%.diff}; kind="patch" ;;
    *) name=$base ;;
esac
if [ -n "${submission_link:-}" ]; then
    kind="link"
elif [ -d "$submission" ]; then
    kind=folder
elif [ -z "$kind" ] || [ ! -f "$submission" ]; then
    kind=unknown
fi

# What decides the result: the submission's bytes, the teacher's commit, the limits and these
# scripts. The same key, and what was found is reused.
key=$({
    printf '%s\0' "$kind" "$(cat "$teacher/ready")" "$GRADE_SECONDS $GRADE_MEMORY_MB $GRADE_PROCESSES" \
        "$GRADE_FILES $GRADE_FILE_MB $GRADE_TMP_MB" "$(command -v apitrace glretrace)" \
        "$GRADE_FRAME_SECONDS ${GRADE_FRAMES:-all}"
    cat "$here"/sandbox.sh "$here"/check-one.sh "$here"/unpack.py "$here"/frame-one.sh "$here"/frame_data.py
    case $kind in
        folder) tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -c -C "$submission" . 2> /dev/null ;;
        tar | zip | patch) cat -- "$submission" ;;
    esac
} | sha256sum | cut -c1-64)
if [ "$(cat "$out/key" 2> /dev/null)" != "$key" ]; then
    find "$out" -mindepth 1 -maxdepth 1 ! -name .teapot-stencil-folder -exec rm -rf --one-file-system -- {} +
    printf '%s' "$name" > "$out/name"
    echo "$key" > "$out/key"
fi
printf '%s' "$name" > "$out/name"

# How long each step took, for docs/performance.md's figures: a line a step.
step_started() { step_start=$(date +%s.%N); }
step_took() { awk -v step="$1" -v from="$step_start" -v to="$(date +%s.%N)" 'BEGIN { printf "%s %.2f\n", step, to - from }' >> "$out/times"; }

# Unpacked in a sandbox that sees the submission, the class's tree and its own output alone.
if [ ! -f "$out/unpacked.json" ]; then
    step_started
    rm -rf --one-file-system -- "$out/unpacking"
    mkdir -p -- "$out/unpacking"
    hand_to_sandbox "$out/unpacking"
    case $kind in
        folder | tar | zip | patch)
            status=0
            sandbox_command 120 --unshare-user --disable-userns --ro-bind "$submission" /grade/submission \
                --ro-bind "$teacher/pristine" /grade/pristine \
                --ro-bind "$here/unpack.py" /grade/unpack.py --bind "$out/unpacking" /grade/out \
                --setenv GRADE_UNPACK_MB "${GRADE_UNPACK_MB:-32}" --setenv GRADE_UNPACK_FILES "${GRADE_UNPACK_FILES:-2000}" --
            "${sandbox[@]}" /usr/bin/python3 -I /grade/unpack.py "$kind" /grade/submission /grade/pristine /grade/out/work \
                < /dev/null > "$out/unpack.log" 2>&1 || status=$?
            take_back "$out/unpacking"
            if [ -f "$out/unpacking/work/unpacked.json" ] && [ ! -L "$out/unpacking/work/unpacked.json" ]; then
                mv -- "$out/unpacking/work/src" "$out/src" 2> /dev/null || true
                mv -- "$out/unpacking/work/unpacked.json" "$out/unpacked.json"
            else
                reason="it could not be unpacked within the limits (status $status): $(head -c 2000 "$out/unpack.log")"
                python3 -c 'import json, sys; json.dump({"refused": sys.argv[1], "changed": [], "not_used": [],
                    "src_found": False}, open(sys.argv[2], "w"))' "$reason" "$out/unpacked.json"
            fi
            ;;
        link)
            python3 -c 'import json, sys; json.dump({"refused": "a symbolic link, not a file or folder", "changed": [],
                "not_used": [], "src_found": False}, open(sys.argv[1], "w"))' "$out/unpacked.json"
            ;;
        *)
            python3 -c 'import json, sys; json.dump({"refused": "neither a folder nor a .tar.gz, .tgz, .tar, .zip, "
                ".patch or .diff file", "changed": [], "not_used": [], "src_found": False}, open(sys.argv[1], "w"))' \
                "$out/unpacked.json"
            ;;
    esac
    rm -rf --one-file-system -- "$out/unpacking"
    step_took unpack
fi

# Built from the teacher's build of the class's tree, where only what the student changed is
# compiled again; in a build folder that lives in the sandbox's memory, so that a build that
# writes without end stops at its size. Only the program comes out.
if [ ! -f "$out/build.status" ] && [ -d "$out/src" ]; then
    step_started
    rm -rf --one-file-system -- "$out/program"
    mkdir -p -- "$out/program"
    hand_to_sandbox "$out/program"
    status=0
    sandbox_command --unshare-user --disable-userns --ro-bind "$teacher/pristine" /grade/tree --ro-bind "$out/src" /grade/tree/src \
        --ro-bind "$teacher/base" /grade/base --size $((GRADE_TMP_MB * 4 * 1048576)) --tmpfs /grade/build \
        --bind "$out/program" /grade/program --
    "${sandbox[@]}" /bin/sh -c 'cp -a /grade/base/. /grade/build/ && cmake --build /grade/build --target teapot-stencil 2>&1 &&
                    cp /grade/build/teapot-stencil /grade/program/teapot-stencil' < /dev/null > "$out/build.full" 2>&1 ||
        status=$?
    head -c 1048576 "$out/build.full" > "$out/build.log"
    rm -f -- "$out/build.full"
    take_back "$out/program"
    [ -f "$out/program/teapot-stencil" ] && [ ! -L "$out/program/teapot-stencil" ] || [ "$status" -ne 0 ] || status=1
    echo "$status" > "$out/build.status"
    step_took build
fi

# Each exercise checked in a sandbox of its own: the checker, the class's tree (its expected
# pictures) and the student's program, read-only; the check's folder in the sandbox's memory,
# of which only the check's own words and pictures come out, each cut to its size limit, once
# the check and all the program started are gone. The student's program runs beside the
# checker, so it can spoil its own check (which then says not solved or not checked), never the
# result of another.
check() {
    local n=$1 folder=$out/exercise-$1 status=0
    rm -rf --one-file-system -- "$folder"
    mkdir -p -- "$folder"
    if [ ! -f "$out/build.status" ]; then
        echo "not checked" > "$folder/status"
        return
    fi
    if [ "$(cat "$out/build.status")" != 0 ]; then
        echo "not solved" > "$folder/status"
        return
    fi
    hand_to_sandbox "$folder"
    sandbox_command $((GRADE_SECONDS + 30)) --ro-bind "$teacher/checker" "$teacher/checker" \
        --ro-bind "$teacher/pristine" "$teacher/pristine" \
        --ro-bind "$out/program/teapot-stencil" /grade/program/teapot-stencil \
        --size $((GRADE_TMP_MB * 1048576)) --tmpfs /grade/check --bind "$folder" /grade/result --
    # shellcheck disable=SC2016  # the script runs in the sandbox, with its own arguments
    "${sandbox[@]}" /bin/sh -c '
            status=0
            # The check in a sandbox inside this one: its own processes (all ended when the check
            # ends), no view of the folder the results leave by, and no user namespace of its own
            # to make, in which a mount could be undone.
            timeout -s KILL "$3" bwrap --unshare-pid --unshare-user --disable-userns --die-with-parent \
                --dev-bind / / --proc /proc \
                --size 4096 --tmpfs /grade/result --remount-ro /grade/result \
                "$1" "$2" /grade/program/teapot-stencil /grade/check > /grade/result/checker.full 2>&1 || status=$?
            head -c 262144 /grade/result/checker.full > /grade/result/checker.txt
            rm -f /grade/result/checker.full
            for file in side-by-side.png seen.png expected.png difference.png output.txt errors.txt; do
                if [ -f "/grade/check/$file" ] && [ ! -L "/grade/check/$file" ]; then
                    case $file in *.txt) limit=65536 ;; *) limit=8388608 ;; esac
                    head -c "$limit" "/grade/check/$file" > "/grade/result/$file"
                fi
            done
            echo "$status" > /grade/result/checker.status' \
        sh "$checker" "$n" "$GRADE_SECONDS" < /dev/null > "$folder/sandbox.log" 2>&1 || status=$?
    take_back "$folder"
    local checked
    checked=$(cat "$folder/checker.status" 2> /dev/null || echo "$status")
    case $checked in
        0) echo "solved" ;;
        1) echo "not solved" ;;
        137) echo "not checked: the check took longer than $GRADE_SECONDS s" ;;
        *) echo "not checked" ;;
    esac > "$folder/status"
    echo "$checked" > "$folder/checker.status"
}
for n in "${exercises[@]}"; do
    if [ ! -f "$out/exercise-$n/status" ]; then
        step_started
        check "$n"
        step_took "check-$n"
    fi
done
python3 "$here/report.py" results "$out" "${exercises[@]}"
