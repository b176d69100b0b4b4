#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make grade: every submission in a folder graded on the exercises given, JOBS at a time, each
# in its own sandboxes (scripts/grade/check-one.sh), with a progress line, and the class's
# reports at the end: OUT/grades.csv, OUT/index.html, and a Gradescope results.json a submission
# in OUT/submissions/*/; then each cell's frame page (scripts/grade/frame-one.sh), JOBS at a time,
# and the page again with their links. A submission is an entry of the folder (a folder, an archive or a patch)
# whose name does not begin with a dot; a second run reuses what has not changed.
#   scripts/grade/grade.sh SUBMISSIONS OUT EXERCISE...
# The class's tree and the checker come from the commit checked out in this clone, or in the git
# work tree GRADE_TREE names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/folders.sh
. "$here/../folders.sh"
[ $# -ge 3 ] || { echo "usage: scripts/grade/grade.sh SUBMISSIONS OUT EXERCISE...   (make grade SUBMISSIONS=folder)" >&2; exit 2; }
submissions=$1
out_given=$2
shift 2
exercises=()
for n in "$@"; do
    case $n in [1-9] | 1[0-2]) ;; *) echo "grade: no exercise '$n': EXERCISES lists numbers from 1 to 12" >&2; exit 2 ;; esac
    case " ${exercises[*]} " in *" $n "*) ;; *) exercises+=("$n") ;; esac
done
if [ -z "$submissions" ]; then
    echo "grade: say where the submissions are: make grade SUBMISSIONS=folder [EXERCISES=\"3 8\"] [JOBS=n]" >&2
    exit 2
fi
[ -d "$submissions" ] || { echo "grade: $submissions is not a folder of submissions" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
case $jobs in '' | *[!0-9]* | 0) echo "grade: JOBS is '$jobs', not a whole number above 0" >&2; exit 2 ;; esac
for tool in bwrap setpriv prlimit timeout Xvfb cmake git; do
    command -v "$tool" > /dev/null || { echo "grade: $tool is missing (scripts/setup.sh exercises installs it)" >&2; exit 2; }
done

own_folder "$out_given"
out=$(cd -- "$out_given" && pwd)
submissions=$(cd -- "$submissions" && pwd)
case $submissions/ in "$out"/*) echo "grade: the submissions cannot lie inside $out" >&2; exit 2 ;; esac
# Tied to this script, like the workers below (prepare.sh ties its builds to itself).
JOBS=$jobs setpriv --pdeathsig KILL -- "$here/prepare.sh" "${GRADE_TREE:-$here/../..}" "$out/.teacher"
# The frame pages' recorder (make frame's), built from the teacher's tree beside the checker while
# the checks run: only the pages, made after them, need it.
recorder_pid=
if command -v apitrace > /dev/null && command -v glretrace > /dev/null; then
    setpriv --pdeathsig KILL -- cmake --build "$out/.teacher/checker" -j "$jobs" --target teapot_frame_page \
        > "$out/.teacher/recorder.log" 2>&1 &
    recorder_pid=$!
fi
mkdir -p -- "$out/submissions"

# Each submission's folder is named by the submission, cut to letters, digits, dots, dashes and
# underscores, and told apart from others cut to the same by a piece of its name's hash.
paths=()
folders=()
while IFS= read -r -d '' path; do
    entry=${path##*/}
    safe=$(printf '%s' "$entry" | LC_ALL=C tr -c 'A-Za-z0-9._-' '_' | cut -c1-60)
    tag=$(printf '%s' "$entry" | sha256sum | cut -c1-8)
    paths+=("$path")
    folders+=("${safe#.}-$tag")
done < <(find "$submissions" -mindepth 1 -maxdepth 1 ! -name '.*' -print0 | LC_ALL=C sort -z)
total=${#paths[@]}
[ "$total" -gt 0 ] || echo "grade: $submissions holds no submission"

# Folders of submissions no longer there go.
for folder in "$out"/submissions/*/; do
    [ -d "$folder" ] || continue
    folder=${folder%/}
    case " ${folders[*]} " in
        *" ${folder##*/} "*) ;;
        *)
            remove_tree "$folder"
            rm -f -- "$folder.log"
            ;;
    esac
done

# A progress line: done, of how many, and the time left at the pace so far.
started=$(date +%s)
done_count=0
what="submissions done"
progress() {
    local now elapsed left=""
    now=$(date +%s)
    elapsed=$((now - started))
    if [ "$done_count" -gt 0 ] && [ "$done_count" -lt "$total" ]; then
        left=$(((total - done_count) * elapsed / done_count))
        left=", about $((left / 60)) min $((left % 60)) s left"
    fi
    if [ -t 2 ]; then
        printf '\rgrade: %d of %d %s%s\033[K' "$done_count" "$total" "$what" "$left" >&2
        [ "$done_count" -lt "$total" ] || echo >&2
    else
        printf 'grade: %d of %d %s%s\n' "$done_count" "$total" "$what" "$left" >&2
    fi
}

# JOBS workers at a time, each tied to this script: if it dies, they and their sandboxes go too.
running=0
failed=0
finish_one() {
    local status finished
    while :; do
        status=0
        wait -n -p finished || status=$?
        [ "$finished" = "$recorder_pid" ] || break
        recorder_pid=
    done
    running=$((running - 1))
    done_count=$((done_count + 1))
    [ "$status" -eq 0 ] || failed=$((failed + 1))
    progress
}
finish_frames() {
    wait -n || true
    running=$((running - 1))
    done_count=$((done_count + 1))
    progress
}
progress
for i in "${!paths[@]}"; do
    [ "$running" -lt "$jobs" ] || finish_one
    setpriv --pdeathsig KILL -- "$here/check-one.sh" "$out/.teacher" "${paths[$i]}" "$out/submissions/${folders[$i]}" \
        "${exercises[@]}" > "$out/submissions/${folders[$i]}.log" 2>&1 &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do finish_one; done
python3 "$here/report.py" class "$out" "${exercises[@]}"

# The grades are written; then the frame pages, which cost about ten checks each, and the page
# again with their links. A submission that could not be graded has none.
if [ -n "$recorder_pid" ] && ! wait "$recorder_pid"; then
    echo "grade: the frame pages' recorder does not build from the teacher's tree ($out/.teacher/recorder.log): no page is made" >&2
fi
# Copies of one submission are graded side by side: the first pass records what no other is
# recording and leaves the copies, which the second takes from it.
started=$(date +%s)
for if_free in 1 ''; do
    done_count=0
    what="submissions' frame pages done"
    [ -n "$if_free" ] || what="submissions' frame pages shared"
    progress
    for i in "${!paths[@]}"; do
        [ -f "$out/submissions/${folders[$i]}/summary.json" ] || { done_count=$((done_count + 1)); continue; }
        [ "$running" -lt "$jobs" ] || finish_frames
        FRAME_IF_FREE=$if_free setpriv --pdeathsig KILL -- "$here/frame-one.sh" "$out/.teacher" \
            "$out/submissions/${folders[$i]}" "${exercises[@]}" >> "$out/submissions/${folders[$i]}.log" 2>&1 &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do finish_frames; done
done
python3 "$here/report.py" class "$out" "${exercises[@]}"
echo "grade: $total submissions, exercises ${exercises[*]}: the report is $out/index.html (and grades.csv)"
if [ "$failed" -gt 0 ]; then
    echo "grade: $failed submissions could not be graded; their logs are $out/submissions/*.log" >&2
    exit 1
fi
