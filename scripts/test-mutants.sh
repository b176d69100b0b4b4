#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-mutants: plants each mutant of tests/mutants/mutants.tsv in a copy of its source in
# the build folder (the tracked sources stay as they are), builds the program and, where asked,
# the in-process tests with it, and runs the suites the table names against it. A suite that
# fails has caught the mutant; a mutant that every suite passes has survived, and the run fails,
# naming it. The sources' own build must be up to date (make build sees to it).
#   scripts/test-mutants.sh BUILD_FOLDER [MUTANT_NUMBER...]
#   (JOBS=N compilers at once; MUTANT_RUNS=N sources' mutants at once, by default one for every
#   four processors)
# The mutants of one source are planted one after another, in its one copy; those of different
# sources side by side, their builds one at a time. What the program's clock decides (the idle
# frames, the storm, the keyboard's frames) is tested alone, as make test runs it.
# The exercises' checker (tests/exercises/exercises.cpp) is mutated too: its suite, exercises,
# runs it on the exercises' reference answers and wrong answers, which must be built.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: scripts/test-mutants.sh BUILD_FOLDER [MUTANT_NUMBER...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
# Only into a configured build folder: the mutants' copies and logs are written there.
[ -f "$build/CMakeCache.txt" ] || { echo "test-mutants.sh: $build is no build folder (make build makes one)" >&2; exit 2; }
cd "$(dirname "$0")/.."
only=" $* "
table=tests/mutants/mutants.tsv
jobs=${JOBS:-$(nproc 2> /dev/null || echo 2)}
artifacts=$build/test-artifacts/mutants
# The mutants' copies are made anew each run: nothing planted there is written through.
rm -rf "$artifacts" "$build/tests/mutants"
mkdir -p "$artifacts" "$build/tests/mutants"
say() { echo "mutants: $*"; }

# What a suite that failed caught, from its log: "SUITE: " and the failures FAILED_AT picks out
# of LOG (a sed script), or no catch, saying why, when it named none.
caught_by() {
    local number=$1 suite=$2 status=$3 log=$4 failed_at=$5 failed
    failed=$(sed -n "$failed_at" "$log" | sort -u | sed -n 1,3p | paste -sd ' ')
    if [ -z "$failed" ]; then
        tail -n 20 "$log" >&2
        echo "mutant $number: the $suite suite ended with status $status without naming what failed (its log:" \
            "$log); that is no catch" >&2
        return 2
    fi
    echo "$suite: $failed"
}

# The GoogleTest binary of SUITE, built with the mutant of STEM where that suite is built with
# the program (STEM empty: the sources' own); fails for a suite that is no such binary.
suite_binary() {
    case "$1" in
        in_process) echo "$build/tests/teapot_tests${2:+-mutated-$2}" ;;
        e2e) echo "$build/tests/teapot_e2e_tests" ;;
        lesson) echo "$build/tests/teapot_lesson_tests" ;;
        pictures) echo "$build/tests/teapot_screenshot_tests" ;;
        *) return 1 ;;
    esac
}

# Runs one suite, SUITE[:FILTER], against the mutant of STEM (or, with STEM empty, against the
# sources as they are). Prints the tests that failed, if any; fails when the suite could not be
# run, or ended without saying which of its tests failed (a crash, a broken X server): that is
# no catch.
run_suite() {
    local number=$1 stem=$2 word=$3
    local suite=${word%%:*} filter='*'
    [ "$suite" = "$word" ] || filter=${word#*:}
    local binary program=""
    [ -z "$stem" ] || program=$build/tests/teapot-stencil-mutated-$stem
    if [ "$suite" = browser ]; then
        run_browser "$number" "$stem"
        return
    fi
    if [ "$suite" = exercises ]; then
        run_exercises "$number" "$stem" "$filter"
        return
    fi
    binary=$(suite_binary "$suite" "$stem") ||
        { echo "mutant $number: no suite called '$suite' (in_process, e2e, lesson, pictures, browser)" >&2; return 2; }
    local log=$artifacts/mutant-$number-$suite.log status=0
    env ${program:+TEAPOT_PROGRAM="$program"} TEAPOT_TEST_ARTIFACTS="$artifacts/mutant-$number" \
        "$binary" --gtest_filter="$filter" > "$log" 2>&1 || status=$?
    if grep -q '^\[==========\] 0 tests from' "$log"; then
        echo "mutant $number: '$filter' names no test of the $suite suite" >&2
        return 2
    fi
    # The tests' names: "[  FAILED  ] Suite.Test" or "[  FAILED  ] Cases/Suite.Test/Case, where ...".
    [ "$status" -eq 0 ] ||
        caught_by "$number" "$suite" "$status" "$log" 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/]*\).*/\1/p'
}

# The browser suite against the frame page (docs/frame), or against its copy holding the mutant
# of STEM: "browser: " and its first failed check, when one failed.
run_browser() {
    local number=$1 stem=$2 page=$PWD/docs/frame/index.html status=0
    local log=$artifacts/mutant-$number-browser.log
    [ -z "$stem" ] || page=$build/tests/mutants/docs/frame/index.html
    local chromium node modules=$build/tests/browser/node_modules
    chromium=$(command -v chromium) || { echo "mutant $number: the browser suite needs Chromium (make test-browser)" >&2; return 2; }
    node=$(command -v node) || { echo "mutant $number: the browser suite needs Node (make test-browser)" >&2; return 2; }
    # Its temporary folder is the suite's own, which a build without a test run has not made yet.
    mkdir -p "$build/test-tmp"
    env HOME="$build/tests/browser/home" XDG_CONFIG_HOME="$build/tests/browser/home/.config" \
        XDG_CACHE_HOME="$build/tests/browser/home/.cache" GSETTINGS_BACKEND=memory TMPDIR="$build/test-tmp" \
        TEAPOT_REQUIRE_SUITES=1 timeout -s KILL 600 "$node" tests/browser/frame_page_test.cjs "$page" "$modules" "$chromium" \
        "$artifacts/mutant-$number" > "$log" 2>&1 || status=$?
    # Its checks, as node:test reports them: "not ok N - what"; the first names the catch.
    [ "$status" -eq 0 ] || caught_by "$number" browser "$status" "$log" '0,/^ *not ok [0-9]* - /s/^ *not ok [0-9]* - //p'
}

# The exercises' checker (or its copy holding the mutant of STEM) on the reference answers and
# the wrong answers of docs/exercises/answers/wrong/cases.tsv whose names match FILTER (an
# extended regular expression; '*' for all; a reference answer is named answer-N): "exercises: "
# and the first that a reference answer fails, a wrong answer passes, or is rejected without the
# words its case names.
run_exercises() {
    local number=$1 stem=$2 filter=$3 checker=$build/tests/teapot_check_exercise
    [ -z "$stem" ] || checker=$build/tests/teapot_check_exercise-mutated-$stem
    [ "$filter" != '*' ] || filter=.
    local out=$artifacts/mutant-$number-exercises log=$artifacts/mutant-$number-exercises.log name exercise kind
    : > "$log"
    local cases ran=0
    cases=$(for n in $(seq 1 12); do printf 'answer-%s\t%s\t\n' "$n" "$n"; done
        sed -e '/^#/d' -e '/^$/d' docs/exercises/answers/wrong/cases.tsv)
    while IFS=$'\t' read -r name exercise kind; do
        printf '%s\n' "$name" | grep -Eq -- "$filter" || continue
        local program=$build/tests/teapot-stencil-$name status=0 printed
        [ -x "$program" ] || { echo "mutant $number: $program is not built (make test builds it)" >&2; return 2; }
        ran=$((ran + 1))
        printed=$("$checker" "$exercise" "$program" "$out/$name" --answer 2>&1) || status=$?
        printf '== %s (status %s)\n%s\n' "$name" "$status" "$printed" >> "$log"
        if [ "$status" -gt 1 ]; then
            echo "mutant $number: the check could not run on $name (its log: $log)" >&2
            return 2
        fi
        case "$name" in
            answer-*) [ "$status" -eq 0 ] || { echo "exercises: $name is no longer solved"; return 0; } ;;
            *)
                [ "$status" -ne 0 ] || { echo "exercises: $name is solved"; return 0; }
                printf '%s' "$printed" | grep -Eq -- "$kind" || { echo "exercises: $name is rejected for another reason"; return 0; }
                ;;
        esac
    done <<< "$cases"
    [ "$ran" -gt 0 ] || { echo "mutant $number: '$filter' names no answer of the exercises" >&2; return 2; }
}

# The baseline: every suite the table names passes on the sources as they are, or no failure
# under a mutant would mean anything.
say "the baseline: every suite the table names, on the sources as they are"
baseline=$(sed -e '/^#/d' -e '/^$/d' "$table" | cut -f4 | tr ' ' '\n' | sort -u)
# The exercises' suite runs the checker on the answers' programs, which only their own target
# builds.
if printf '%s\n' "$baseline" | grep -q '^exercises'; then
    cmake --build "$build" -j "$jobs" --target teapot_exercise_programs > "$artifacts/exercise-programs-build.log" 2>&1 ||
        { tail -n 20 "$artifacts/exercise-programs-build.log" >&2; say "the exercises' answers do not build" >&2; exit 2; }
fi
# The tests that hold the program to its clock, which make test runs alone: those CTest runs
# alone (tests/support/run_alone.cmake names them).
clock_tests=$(sed -e 's/#.*//' tests/support/run_alone.cmake | grep -oE '[A-Za-z0-9_/]+\.[A-Za-z0-9_/]+') ||
    { say "tests/support/run_alone.cmake names no test" >&2; exit 2; }
# Whether the suite run SUITE[:FILTER] runs one of them, which nothing may then run beside: as
# the suite's binary lists the tests of the filter.
timed() {
    local suite=${1%%:*} filter='*' binary listed
    [ "$suite" = "$1" ] || filter=${1#*:}
    binary=$(suite_binary "$suite" "") || return 1
    listed=$("$binary" --gtest_list_tests --gtest_filter="$filter" |
        awk '/^[^ ].*\.$/ { suite = $1 } /^  / { print suite $1 }')
    grep -qxF -e "$clock_tests" <<< "$listed"
}
runs=${MUTANT_RUNS:-$(($(nproc 2> /dev/null || echo 4) / 4))}
[ "$runs" -ge 1 ] || runs=1
# Waits until fewer than MUTANT_RUNS of the runs begun in the background are running.
throttle() {
    while [ "$(jobs -pr | wc -l)" -ge "$runs" ]; do
        wait -n || true
    done
}
# Notes it (the file stopped-NAME) where the baseline's SUITE fails, saying so.
baseline_passes() {
    local failed
    failed=$(run_suite "baseline-$2" "" "$1") || { : > "$artifacts/stopped-baseline-$2"; return; }
    if [ -n "$failed" ]; then
        say "the baseline fails ($failed), on the sources as they are: mend that first (logs in $artifacts)" >&2
        : > "$artifacts/stopped-baseline-$2"
    fi
}
# Fails where a run noted that it could not go on.
none_stopped() { [ -z "$(find "$artifacts" -maxdepth 1 -name 'stopped-*')" ] || exit 2; }
index=0
for word in $baseline; do
    index=$((index + 1))
    ! timed "$word" || baseline_passes "$word" "$index"
done
none_stopped
for word in $baseline; do
    index=$((index + 1))
    if ! timed "$word"; then
        throttle
        baseline_passes "$word" "$index" &
    fi
done
wait
none_stopped

# Plants mutant NUMBER (its table line LINE), builds and runs its suites, and prints what caught
# it, or that it survived, and writes which in the file caught-NUMBER or survived-NUMBER. Fails
# on a table line that cannot be planted or built, or a suite that could not run.
run_mutant() {
    local number=$1 line=$2 file text replacement suites fault source rest stem targets caught word
    IFS=$'\t' read -r file text replacement suites fault <<< "$line"
    text=${text//\\n/$'\n'}
    if [ "$replacement" = "(nothing)" ]; then
        replacement=""
    else
        replacement=${replacement//\\n/$'\n'}
    fi
    source=$(< "$file")
    rest=${source#*"$text"}
    if [ "$rest" = "$source" ] || [[ "$rest" == *"$text"* ]]; then
        say "mutant $number ($fault): its text is not in $file exactly once; mend $table" >&2
        return 2
    fi
    stem=$(basename "$file" .cpp)
    mkdir -p "$build/tests/mutants/$(dirname "$file")" || return 2
    # A page's mutant sits among copies of the page's other files.
    case "$file" in docs/frame/*) cp -- docs/frame/* "$build/tests/mutants/docs/frame/" || return 2 ;; esac
    printf '%s\n' "${source/"$text"/"$replacement"}" > "$build/tests/mutants/$file" || return 2
    targets="teapot-stencil-mutated-$stem"
    [[ "$suites" != *in_process* ]] || targets="$targets teapot_tests-mutated-$stem"
    # A checker's mutant is a checker of the exercises, built of its own.
    case "$file" in tests/exercises/*) targets="teapot_check_exercise-mutated-$stem" ;; esac
    # One build at a time in the one build folder (each builds the libraries the others use),
    # under a lock on the mutants' folder, which writes nothing.
    # shellcheck disable=SC2086  # one word a target
    if [ "$suites" != browser ] &&
        ! flock "$build/tests/mutants" cmake --build "$build" -j "$jobs" --target $targets \
            > "$artifacts/mutant-$number-build.log" 2>&1; then
        tail -n 20 "$artifacts/mutant-$number-build.log" >&2
        say "mutant $number ($fault) does not build: a mutant must be a program that runs; mend $table" >&2
        return 2
    fi
    caught=""
    for word in $suites; do
        caught="$caught$(run_suite "$number" "$stem" "$word")" || return 2
        [ -z "$caught" ] || break
    done
    if [ -n "$caught" ]; then
        printf 'mutant %2d caught (%s): %s\n' "$number" "$caught" "$fault"
        : > "$artifacts/caught-$number" || return 2
    else
        printf 'mutant %2d SURVIVED, every suite named passed (%s): %s in %s\n' "$number" "$suites" "$fault" "$file"
        : > "$artifacts/survived-$number" || return 2
    fi
}

# The mutants to run, by source, in the table's order, and those the clock decides, alone.
declare -A of_source=()
declare -a sources=() alone=() lines=()
number=0
while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    number=$((number + 1))
    case "$only" in "  ") ;; *" $number "*) ;; *) continue ;; esac
    lines[number]=$line
    IFS=$'\t' read -r file _ _ suites _ <<< "$line"
    for word in $suites; do
        if timed "$word"; then
            alone+=("$number")
            continue 2
        fi
    done
    [ -n "${of_source[$file]+set}" ] || sources+=("$file")
    of_source[$file]="${of_source[$file]:-} $number"
done < "$table"
count=$((${#alone[@]} + $(printf '%s' "${of_source[*]}" | wc -w)))
[ "$count" -gt 0 ] || { say "no mutant was run" >&2; exit 2; }

# Each source's mutants one after another, MUTANT_RUNS sources at once, each noting where it
# could not go on; then those run alone. A source's run goes on only while this script does:
# when it ends, however it ends, the runs begun in the background stop before their next mutant
# (a run whose parent has gone has another).
source_mutants() {
    local planted stat
    for planted in $2; do
        stat=$(< "/proc/$BASHPID/stat")
        read -r -a stat <<< "${stat##*) }"
        [ "${stat[1]}" = "$$" ] || return 0
        run_mutant "$planted" "${lines[planted]}" || { : > "$artifacts/stopped-$1"; return; }
    done
}
trap 'kill $(jobs -p) 2> /dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The sources with the most mutants first, so that none of them begins last (a source's path
# holds no space).
by_count=$(for source in "${sources[@]}"; do
    printf '%s %s\n' "$(wc -w <<< "${of_source[$source]}")" "$source"
done | sort -k1,1nr -k2 | cut -d' ' -f2)
for file in $by_count; do
    index=$((index + 1))
    throttle
    source_mutants "$index" "${of_source[$file]}" &
done
wait
none_stopped
for planted in "${alone[@]}"; do
    run_mutant "$planted" "${lines[planted]}" || exit 2
done
# Every mutant has its result, or the run that had it did not end as it should (killed).
for planted in "${!lines[@]}"; do
    [ -e "$artifacts/caught-$planted" ] || [ -e "$artifacts/survived-$planted" ] ||
        { say "mutant $planted has no result: the run that had it was ended before it" >&2; exit 2; }
done
survivors=$(find "$artifacts" -maxdepth 1 -name 'survived-*' | wc -l)
if [ "$survivors" -gt 0 ]; then
    say "$survivors of $count mutants survived: the suites above let their faults pass (logs in $artifacts)" >&2
    exit 1
fi
say "all $count mutants were caught"
