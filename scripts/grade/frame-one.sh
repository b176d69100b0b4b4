#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A graded submission's own frame pages, one an exercise, once scripts/grade/check-one.sh has
# checked it: OUT/exercise-N/frame/ (index.html opens from the disk), or OUT/exercise-N/frame-why.txt
# saying why there is none. Run after every submission's checks, so the grades come first. An
# exercise checked again (its folder made anew) is recorded again; one with a page or a reason
# is left as it is.
#   scripts/grade/frame-one.sh TEACHER OUT EXERCISE...
# With FRAME_IF_FREE=1, a page another submission's recording is making is left for a later run,
# which takes a copy of it, rather than waited for.
# GRADE_FRAMES names the exercises whose cells get a frame page (default: every one graded;
# "none" for none): a recording costs about ten checks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/grade/sandbox.sh
. "$here/sandbox.sh"
[ $# -ge 3 ] || { echo "usage: scripts/grade/frame-one.sh TEACHER OUT EXERCISE..." >&2; exit 2; }
teacher=$(cd -- "$1" && pwd)
out=$(cd -- "$2" && pwd)
shift 2
step_started() { step_start=$(date +%s.%N); }
step_took() { awk -v step="$1" -v from="$step_start" -v to="$(date +%s.%N)" 'BEGIN { printf "%s %.2f\n", step, to - from }' >> "$out/times"; }

# The program's own frame at the exercise's pose, recorded as make frame records it (apitrace
# and glretrace on the student's program, by the teacher's recorder) in a sandbox as the check's:
# the recorder and all the program started are gone when it ends, and only the page's data
# comes out, cut to its size limit. The student's program runs beside the recorder and could
# write that data itself, so it is taken only if it has the recorder's form, in which it is
# data and no code (scripts/grade/frame_data.py); the page's own files come from the class's
# tree, never from the sandbox.
frame_page() {
    local n=$1 folder=$out/exercise-$1 status=0 why=
    local page=$folder/frame recorder=$teacher/checker/tests/teapot_frame_page
    rm -rf --one-file-system -- "$page" "$folder/frame-work" "$folder/frame-why.txt"
    if [ "${GRADE_FRAMES:-all}" != all ] && [[ " $GRADE_FRAMES " != *" $n "* ]]; then
        why="the grading was asked for frame pages of exercises ${GRADE_FRAMES} alone (GRADE_FRAMES)"
    elif [ ! -f "$out/build.status" ]; then
        why="the submission was not built"
    elif [ "$(cat "$out/build.status")" != 0 ]; then
        why="the program does not build"
    elif ! command -v apitrace > /dev/null || ! command -v glretrace > /dev/null; then
        why="apitrace is not installed on the grading machine (sudo apt-get install apitrace); the grade needs none"
    elif [ ! -x "$recorder" ]; then
        why="the frame page's recorder was not built from the teacher's tree"
    else
        case $(cat "$folder/checker.status" 2> /dev/null) in
            0 | 1) ;;
            *) why="the check could not run the program to its frame" ;;
        esac
    fi
    # Submissions whose src/ is the same (several copies of one answer, or the class's tree left
    # as it was) draw the same frame: one recording serves them all, the others wait for it.
    local same='' lock='' reused=''
    if [ -z "$why" ]; then
        same=$teacher/frames/$({
            cat "$teacher/ready"
            printf '%s\0' "$n" "$(sha256sum < "$out/program/teapot-stencil")"
            tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -c -C "$out/src" . 2> /dev/null
        } | sha256sum | cut -c1-32)
        mkdir -p -- "$teacher/frames"
        : >> "$same.lock"
        exec {lock}< "$same.lock"
        if [ -n "${FRAME_IF_FREE:-}" ] && ! flock -n "$lock"; then
            exec {lock}<&-
            return 0
        fi
        flock -w $((GRADE_FRAME_SECONDS + 60)) "$lock" || true
        if [ -f "$same/frame-data.js" ]; then
            cp -R -- "$same" "$page"
            reused=1
        fi
    fi
    if [ -z "$why" ] && [ -z "$reused" ]; then
        mkdir -p -- "$folder/frame-work"
        hand_to_sandbox "$folder/frame-work"
        sandbox_command $((GRADE_FRAME_SECONDS + 30)) --ro-bind "$teacher/checker" "$teacher/checker" \
            --ro-bind "$teacher/pristine" "$teacher/pristine" \
            --ro-bind "$teacher/pristine" /grade/tree --ro-bind "$out/src" /grade/tree/src \
            --ro-bind /var/lib/dpkg /var/lib/dpkg \
            --ro-bind "$out/program/teapot-stencil" /grade/program/teapot-stencil \
            --size $((GRADE_TMP_MB * 1048576)) --tmpfs /grade/frame --bind "$folder/frame-work" /grade/result --
        # shellcheck disable=SC2016  # the script runs in the sandbox, with its own arguments
        "${sandbox[@]}" /bin/sh -c '
                status=0
                timeout -s KILL "$3" bwrap --unshare-pid --unshare-user --disable-userns --die-with-parent \
                    --dev-bind / / --proc /proc \
                    --size 4096 --tmpfs /grade/result --remount-ro /grade/result \
                    "$1" "$2" /grade/program/teapot-stencil /grade/tree /grade/frame/page/frame-data.js \
                    /grade/frame/work --yours > /grade/result/recorder.full 2>&1 || status=$?
                head -c 65536 /grade/result/recorder.full > /grade/result/recorder.txt
                rm -f /grade/result/recorder.full
                file=/grade/frame/page/frame-data.js
                if [ "$status" -eq 0 ] && [ -f "$file" ] && [ ! -L "$file" ]; then
                    head -c 16777216 "$file" > /grade/result/frame-data.js
                fi
                echo "$status" > /grade/result/recorder.status' \
            sh "$recorder" "$n" "$GRADE_FRAME_SECONDS" < /dev/null > "$folder/frame-work/sandbox.log" 2>&1 {lock}<&- || status=$?
        take_back "$folder/frame-work"
        local recorded
        recorded=$(cat "$folder/frame-work/recorder.status" 2> /dev/null || echo "$status")
        if [ "$recorded" = 137 ]; then
            why="the recording took longer than $GRADE_FRAME_SECONDS s"
        elif [ "$recorded" != 0 ]; then
            why="the recording failed (status $recorded): $(head -c 600 "$folder/frame-work/recorder.txt" 2> /dev/null)"
        elif ! why=$(python3 "$here/frame_data.py" "$n" "$folder/frame-work/frame-data.js" "$teacher/pristine" "$page" 2>&1); then
            rm -rf --one-file-system -- "$page"
        else
            why=
            rm -rf --one-file-system -- "$same.new"
            cp -R -- "$page" "$same.new" && mv -T -- "$same.new" "$same"
        fi
        rm -rf --one-file-system -- "$folder/frame-work"
    fi
    [ -z "$lock" ] || exec {lock}>&-
    [ -z "$why" ] || printf '%s\n' "$why" > "$folder/frame-why.txt"
}
for n in "$@"; do
    case $n in [1-9] | 1[0-2]) ;; *) echo "no exercise $n (1 to 12)" >&2; exit 2 ;; esac
    folder=$out/exercise-$n
    if [ -d "$folder" ] && [ ! -d "$folder/frame" ] && [ ! -f "$folder/frame-why.txt" ]; then
        step_started
        frame_page "$n"
        # A page left for a later run took no recording's time.
        if [ -d "$folder/frame" ] || [ -f "$folder/frame-why.txt" ]; then step_took "frame-$n"; fi
    fi
done
