#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What grading a class costs: a class of COUNT submissions (the reference answers of exercises
# 3, 8 and 12, and a wrong answer of each, in turn as patches, folders, handout tarballs and zips
# of src/) graded by make grade on those three exercises, JOBS at a time, cold (the teacher's
# tree built first) and again (every result reused); each step's time, beside what make
# exercise costs for the same tree in a clone of its own, cold and once built.
#   bench/grade_class.sh WORK [COUNT]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$1
count=${2:-30}
jobs=${JOBS:-4}
rm -rf --one-file-system -- "$work"
mkdir -p -- "$work/submissions" "$work/made"
work=$(cd "$work" && pwd)
answers=$source_dir/docs/exercises/answers
pristine=$work/made/pristine
mkdir -p -- "$pristine"
git -C "$source_dir" archive --format=tar HEAD -- . ':(exclude)docs/exercises/answers' | tar -x -C "$pristine"
patches=(exercise-3 exercise-8 exercise-12 wrong/exercise-3-no-stencil wrong/exercise-8-counted-by-parity
    wrong/exercise-12-one-mask-for-both)
for i in $(seq 1 "$count"); do
    patch=${patches[$(((i - 1) % ${#patches[@]}))]}
    name=$(printf 'student-%02d' "$i")
    tree=$work/made/$name
    cp -r -- "$pristine" "$tree"
    patch -s -p1 -d "$tree" -i "$answers/$patch.patch"
    case $((i % 4)) in
        0) cp -- "$answers/$patch.patch" "$work/submissions/$name.patch" ;;
        1) cp -r -- "$tree" "$work/submissions/$name" ;;
        2) tar -czf "$work/submissions/$name.tar.gz" -C "$work/made" "$name" ;;
        3) /usr/bin/python3 -c 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2], "src")' \
            "$work/submissions/$name" "$tree" ;;
    esac
done

seconds() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.1f", to - from }'; }
start=$(date +%s.%N)
JOBS=$jobs "$source_dir/scripts/grade/grade.sh" "$work/submissions" "$work/report" 3 8 12 > "$work/grade.log" 2>&1
cold=$(seconds "$start")
start=$(date +%s.%N)
JOBS=$jobs "$source_dir/scripts/grade/grade.sh" "$work/submissions" "$work/report" 3 8 12 > "$work/grade-again.log" 2>&1
again=$(seconds "$start")
solved=$(/usr/bin/python3 -c 'import csv, sys; print(sum(1 for row in csv.reader(open(sys.argv[1])) if row[2] == "solved"))' \
    "$work/report/grades.csv")

# make exercise on one student's tree, as that student would run it: cold, then once built.
tree=$work/made/student-01
start=$(date +%s.%N)
make -s -C "$tree" exercise N=3 JOBS="$jobs" > "$work/exercise-cold.log" 2>&1 || true
exercise_cold=$(seconds "$start")
start=$(date +%s.%N)
make -s -C "$tree" exercise N=3 JOBS="$jobs" > "$work/exercise-warm.log" 2>&1 || true
exercise_warm=$(seconds "$start")

cat "$work"/report/submissions/*/times | awk '
    { step = $1 ~ /^check-/ ? "check" : $1; sum[step] += $2; n[step]++; if ($2 > max[step]) max[step] = $2 }
    END { for (step in sum) printf "%s: %d, %.2f s each on average, %.2f s at most\n", step, n[step], sum[step] / n[step], max[step] }' |
    sort > "$work/steps.txt"
{
    echo "make grade, $count submissions x exercises 3 8 12, JOBS=$jobs, on $(nproc) cores:"
    echo "  cold (the teacher's tree built first): $cold s; again, every result reused: $again s; $solved checks solved"
    sed 's/^/  /' "$work/steps.txt"
    echo "make exercise N=3 on one student's tree: $exercise_cold s cold (configure, build, check), $exercise_warm s once built"
} | tee "$work/summary.txt"
