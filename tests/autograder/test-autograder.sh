#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-autograder: the Gradescope autograder proven as the service runs it. make autograder's
# zip for exercises 3 and 9 is made twice, from two clones unlike in path, umask, time zone and
# locale, and must come out the same bytes. In a root of each release (Debian 11, whose freeglut
# 2.8.1 and freeglut3-dev are Ubuntu 22.04's, and Debian 13), made without privileges by
# mmdebstrap (scripts/roots.sh) and laid out as the service lays its container out, the zip is
# unpacked into /autograder/source and its setup.sh run there as root, with the network; then
# each submission of cases.tsv gets a fresh copy of that root, offline, with the submission in
# /autograder/submission, and run_autograder is run as root there, as the service does. Its
# results.json must give each exercise the status the table says and hold the table's text, and
# nothing of the student's may be left: no process but root's, no file of a user id above 999, the
# teacher's tree and checker unchanged, nothing written where the hostile submissions aimed.
#   tests/autograder/test-autograder.sh BUILD_FOLDER [RELEASE...]   (bullseye and trixie unless named)
# JOBS roots run at once (4 unless given); CASES="name..." grades only those of cases.tsv. The
# bare roots' tarballs stay in ROOTS_CACHE, and so do the packages setup.sh downloads
# (autograder-apt-RELEASE/), so that a second run downloads nothing but apt's indexes;
# ROOT_PHASE=prepare makes the bare roots only (CI makes them while other work runs). 140 to
# 180 s here with the roots cached, four at once, as loaded as the machine is. The run is
# contained (scripts/roots.sh says how): nothing is mounted in the machine's namespace, a SIGKILL
# of the script or of its process group ends every root and all in it, and the roots unpacked
# lie only in the run's folder in the cache's tmp/, which the run's end, the next run or make
# clean removes. The first step that fails ends the run, named (scripts/steps.sh).
set -euo pipefail
# shellcheck source=scripts/roots.sh
. "$(dirname -- "$0")/../../scripts/roots.sh"
contain "$@"
cd -- "$(dirname -- "$0")/../.."

[ $# -ge 1 ] || { echo "usage: tests/autograder/test-autograder.sh BUILD_FOLDER [RELEASE...]" >&2; exit 2; }
own_folder "$1"
build=$(cd -- "$1" && pwd)
shift
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bullseye trixie)
for release in "${releases[@]}"; do
    case $release in
        bullseye | bookworm | trixie | forky) ;;
        *) echo "test-autograder.sh: unknown release '$release' (known: bullseye, bookworm, trixie, forky)" >&2; exit 2 ;;
    esac
done
case ${ROOT_PHASE:-all} in
    prepare | all) ;;
    *) echo "test-autograder.sh: ROOT_PHASE is prepare or all, not '$ROOT_PHASE'" >&2; exit 2 ;;
esac
jobs=${JOBS:-4}
case $jobs in '' | *[!0-9]* | 0) echo "test-autograder.sh: JOBS is '$jobs', not a whole number above 0" >&2; exit 2 ;; esac
run_name=test-autograder
log=$build/test-autograder.log
new_file "$log"
cases=tests/autograder/cases.tsv
exercises="3 9"
failures=0
failed() {
    printf '%s: FAILED: %s\n' "$run_name" "$*" >&2
    failures=$((failures + 1))
}

# The zip, twice: here, and from a clone at a path with a space, under another umask, time zone
# and locale.
stage "make autograder EXERCISES=\"$exercises\", twice"
quietly scripts/autograder/make-zip.sh "$build/zip" "$exercises"
zip=$(ls "$build"/zip/teapot-stencil-autograder-*.zip)
clone="$build/other place/teapot stencil"
remove_tree "$build/other place"
mkdir -p -- "$build/other place"
quietly git clone --quiet --shared --no-checkout -- "$(git rev-parse --path-format=absolute --git-common-dir)" "$clone"
quietly git -C "$clone" checkout --quiet --detach "$(git rev-parse HEAD)"
(cd -- "$clone" && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=fr_FR.UTF-8 \
    scripts/autograder/make-zip.sh "$build/other place/zip" "9 3") >> "$log" 2>&1
if ! cmp -s -- "$zip" "$build/other place/zip/$(basename -- "$zip")"; then
    failed "the zip made in another place, umask, time zone and locale differs from the first"
fi
remove_tree "$build/other place"
stage "the zip is $(stat -c %s -- "$zip") bytes; the same bytes both times"
unzip -Z1 "$zip" > "$build/zip/files"
! grep -q '^teapot-stencil/docs/exercises/answers/' "$build/zip/files" || failed "the zip holds the reference answers"
for top in setup.sh run_autograder autograder.conf teapot-stencil/tests/exercises/check_main.cpp; do
    grep -qx -- "$top" "$build/zip/files" || failed "the zip has no $top"
done

# What the service unpacks into /autograder/source.
remove_tree "$build/source"
mkdir -p -- "$build/source"
unzip -q "$zip" -d "$build/source"
source_tar=$build/source.tar
new_file "$source_tar"
tar -C "$build/source" -cf "$source_tar" .
remove_tree "$build/source"

# The submissions, from the handout's src/ (or its whole tree) as cases.tsv makes them.
remove_tree "$build/submissions"
mkdir -p -- "$build/submissions"
handout=$build/handout
remove_tree "$handout"
mkdir -p -- "$handout"
git archive --format=tar HEAD -- . ':(exclude)docs/exercises/answers' | tar -x -C "$handout"
names=()
while IFS=$'\t' read -r name steps expect text; do
    case $name in '' | '#'*) continue ;; esac
    # CASES="name..." grades only those.
    [ -z "${CASES:-}" ] || case " $CASES " in *" $name "*) ;; *) continue ;; esac
    names+=("$name")
    made=$build/submissions/$name
    mkdir -p -- "$made/tree"
    tar -C "$handout" -cf - . | tar -C "$made/tree" -xf -
    layout=src
    for step in $steps; do
        case $step in
            answer:*) patch -s -p1 -d "$made/tree" < "docs/exercises/answers/exercise-${step#answer:}.patch" ;;
            wrong:*) patch -s -p1 -d "$made/tree" < "docs/exercises/answers/wrong/${step#wrong:}.patch" ;;
            append:*) cat -- "tests/autograder/submissions/${step#append:}" >> "$made/tree/src/render/frame.cpp" ;;
            loop-in-draw2)
                sed -i '/^void draw2()$/{n;s/^{$/{\n    for (volatile int spin = 0;; spin = spin + 1) {\n    }/}' \
                    "$made/tree/src/render/frame.cpp"
                grep -q 'volatile int spin' "$made/tree/src/render/frame.cpp" || fail "no draw2 to put a loop in"
                ;;
            says-solved) cp -- tests/autograder/submissions/says-solved.inc "$made/tree/tests/exercises/check_main.cpp" ;;
            tree | nested | patch | zip | escaping-tar) layout=$step ;;
            *) fail "cases.tsv: unknown step '$step' in $name" ;;
        esac
    done
    new_file "$made.tar"
    case $layout in
        src) tar -C "$made/tree" -cf "$made.tar" src ;;
        tree) tar -C "$made/tree" -cf "$made.tar" . ;;
        nested) mv -- "$made/tree" "$made/teapot-stencil-handout" && tar -C "$made" -cf "$made.tar" teapot-stencil-handout ;;
        # One file alone in the submission's folder, as a student uploads it.
        patch)
            mv -- "$made/tree" "$made/b"
            ln -s -- "$handout" "$made/a"
            (cd -- "$made" && diff -ruN a b > "$name.patch") || [ $? -eq 1 ] || fail "no patch made of $name"
            tar -C "$made" -cf "$made.tar" "$name.patch"
            ;;
        # A .tar.gz whose members climb out of the folder, by "..", by an absolute path and by a
        # link to /etc/passwd.
        escaping-tar)
            /usr/bin/python3 -c 'import io, sys, tarfile
with tarfile.open(sys.argv[2], "w:gz") as tar:
    tar.add(sys.argv[1] + "/src", arcname="src")
    for name in ("../escaped", "../../escaped", "/escaped"):
        member = tarfile.TarInfo(name)
        member.size = 8
        tar.addfile(member, io.BytesIO(b"escaped\n"))
    link = tarfile.TarInfo("src/passwd")
    link.type = tarfile.SYMTYPE
    link.linkname = "/etc/passwd"
    tar.addfile(link)' "$made/tree" "$made/$name.tar.gz"
            tar -C "$made" -cf "$made.tar" "$name.tar.gz"
            ;;
        zip)
            mv -- "$made/tree" "$made/teapot-stencil-handout"
            (cd -- "$made" && zip -q -r -y "$name.zip" teapot-stencil-handout)
            tar -C "$made" -cf "$made.tar" "$name.zip"
            ;;
    esac
    printf '%s\t%s\t%s\n' "$name" "$expect" "$text" >> "$build/submissions/expected.tsv"
    remove_tree "$made"
done < "$cases"
remove_tree "$handout"
stage "${#names[@]} submissions made from the handout"

# The run of a copy of the root IMAGE with the HOOKs, writing the root as a tarball to OUTPUT
# (/dev/null: thrown away), its output in the log named; nothing is left mounted or running
# (scripts/roots.sh says why).
image_run() {
    local image=$1 release=$2 output=$3 run_log=$4
    shift 4
    # shellcheck disable=SC2016  # expanded in the hook
    local -a options=(--mode=unshare --variant=custom --skip=update --skip=output/dev
        --setup-hook="tar-in $(shell_quote "$image") /" --setup-hook='mkdir -p "$1/dev"')
    local hook
    root_apt_options "$release"
    options+=("${apt_options[@]}")
    for hook in "$@"; do options+=(--customize-hook="$hook"); done
    # The unpacked root lies in the run's folder (run_folder, made before the runs start).
    if [ "$output" = /dev/null ]; then
        TMPDIR=$TEAPOT_RUN_TMP mmdebstrap "${options[@]}" "$release" /dev/null > "$run_log" 2>&1
    else
        TMPDIR=$TEAPOT_RUN_TMP mmdebstrap --format=tar "${options[@]}" "$release" "$output" > "$run_log" 2>&1
    fi
}

# The service's image: a bare root of the release, the zip unpacked in /autograder/source and
# setup.sh run there as root, with the network; the packages it downloads are kept for next time.
# shellcheck disable=SC2016  # every hook is expanded by mmdebstrap's shell, "$1" the root
setup_image() {
    local release=$1
    local apt_cache=$roots_cache/autograder-apt-$release
    mkdir -p -- "$apt_cache"
    image_run "$base_tar" "$release" "$build/$release-image.tar.part" "$build/$release-setup.log" \
        'mkdir -p "$1/autograder/source" "$1/autograder/submission" "$1/autograder/results"' \
        "tar-in $(shell_quote "$source_tar") /autograder/source" \
        "sync-in $(shell_quote "$apt_cache") /var/cache/apt/archives" \
        'start=$(date +%s); chroot "$1" /bin/sh -c "cd /autograder/source && JOBS=2 bash ./setup.sh" &&
            echo "setup-seconds: $(($(date +%s) - start))"' \
        "sync-out /var/cache/apt/archives $(shell_quote "$apt_cache")" \
        'chroot "$1" sh -c '\''printf "versions: %s %s, apt %s, GLUT %s\n" "$(. /etc/os-release && echo "$PRETTY_NAME")" \
            "$(cat /etc/debian_version)" "$(dpkg-query -W -f="\${Version}" apt)" \
            "$(dpkg-query -W -f="\${Status} \${Package} \${Version}\n" freeglut3-dev libglut-dev 2>/dev/null |
                sed -n "s/^install ok installed //p" | paste -sd " ")"'\'''
    mv -f -- "$build/$release-image.tar.part" "$build/$release-image.tar"
}

# One submission in a fresh copy of the image, offline: run_autograder as root, as the service
# runs it, then what is left is looked at from outside the student's reach, in /proof.
# shellcheck disable=SC2016  # as above
grade_in_image() {
    local release=$1 name=$2
    local proof=$build/$release/$name
    remove_tree "$proof"
    mkdir -p -- "$proof"
    image_run "$build/$release-image.tar" "$release" /dev/null "$proof/root.log" \
        "tar-in $(shell_quote "$build/submissions/$name.tar") /autograder/submission" \
        'mkdir -m 0700 "$1/proof"' \
        'chroot "$1" sh -c "cd /autograder/source && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum" \
            > "$1/proof/source-before.sums"' \
        'cp "$1/autograder/source/run_autograder" "$1/autograder/run_autograder"' \
        'start=$(date +%s%N); status=0
         unshare --net --fork --kill-child chroot "$1" /bin/sh -c "cd /autograder && JOBS=1 ./run_autograder" \
             > "$1/proof/run.log" 2>&1 || status=$?
         echo "$status" > "$1/proof/status"; echo $((($(date +%s%N) - start) / 1000000)) > "$1/proof/milliseconds"' \
        'chroot "$1" sh -c "cd /autograder/source && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum" \
            > "$1/proof/source-after.sums"' \
        'cmp -s "$1/autograder/source/run_autograder" "$1/autograder/run_autograder" || echo /autograder/run_autograder \
            > "$1/proof/changed"' \
        'for status in "$1"/proc/[0-9]*/status; do
             grep -q "^Uid:[[:space:]]*0[[:space:]]" "$status" 2> /dev/null ||
                 sed -n "s/^Name:[[:space:]]*//p; s/^State:[[:space:]]*//p" "$status" | paste -sd " "
         done > "$1/proof/processes" 2> /dev/null || true
         chroot "$1" find / -xdev -uid +999 > "$1/proof/files" 2> /dev/null || true
         for planted in /autograder/hostile /etc/hostile /root/hostile /tmp/hostile /escaped /autograder/escaped \
             /autograder/work/escaped; do
             [ ! -e "$1$planted" ] || echo "$planted"; done > "$1/proof/planted"' \
        'cp -r "$1/autograder/results" "$1/proof/results"' \
        "sync-out /proof $(shell_quote "$proof")"
}

# The roots: a bare one of each release (the service's Ubuntu image has apt and little more),
# cached; then the image after setup.sh, for each release at once.
for release in "${releases[@]}"; do
    root_tarball autograder "$release" "" ca-certificates
    declare "base_$release=$root_tar"
done
if [ "${ROOT_PHASE:-all}" = prepare ]; then
    stage "prepared: the bare roots of ${releases[*]} are cached"
    exit 0
fi
# The run's folder, once, before the runs that share it start.
run_folder
stage "setup.sh as root, with the network, in a fresh root of each of ${releases[*]}"
pids=()
for release in "${releases[@]}"; do
    base_var=base_$release
    base_tar=${!base_var}
    remove_tree "$build/$release-image.tar"
    remove_tree "$build/$release-image.tar.part"
    setup_image "$release" &
    pids+=($!)
done
for index in "${!pids[@]}"; do
    release=${releases[$index]}
    if ! wait "${pids[$index]}"; then
        tail -n 30 -- "$build/$release-setup.log" >&2
        fail "setup.sh failed in the root of $release (its log: $build/$release-setup.log)"
    fi
    versions=$(sed -n 's/^versions: //p' "$build/$release-setup.log")
    seconds=$(sed -n 's/^setup-seconds: //p' "$build/$release-setup.log")
    size=$(($(stat -c %s -- "$build/$release-image.tar") / 1048576))
    stage "$release: $versions; setup.sh took $seconds s; the image is $size MiB"
done

stage "run_autograder as root, offline, each submission in a fresh copy of its release's image, $jobs at once"
running=0
for release in "${releases[@]}"; do
    for name in "${names[@]}"; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        grade_in_image "$release" "$name" &
        running=$((running + 1))
    done
done
wait || true

# Each run judged from what it left in /proof.
for release in "${releases[@]}"; do
    while IFS=$'\t' read -r name expect text; do
        proof=$build/$release/$name
        where="$release, $name"
        results=$proof/results/results.json
        if [ ! -f "$proof/status" ]; then
            tail -n 20 -- "$proof/root.log" >&2
            failed "$where: the root's run failed before run_autograder ended (its log: $proof/root.log)"
            continue
        fi
        [ "$(cat "$proof/status")" = 0 ] || failed "$where: run_autograder ended with status $(cat "$proof/status")"
        if ! jq -e '(.score | type == "number") and (.tests | length == 2) and all(.tests[]; (.name | type == "string") and
                (.score | type == "number") and .max_score == 1 and (.status == "passed" or .status == "failed") and
                (.output | type == "string") and .visibility == "visible") and .score == ([.tests[].score] | add)' \
            "$results" > /dev/null 2>&1; then
            failed "$where: results.json is not the results of two tests in Gradescope's form"
            continue
        fi
        index=0
        for number in $exercises; do
            want=$(tr ' ' '\n' <<< "$expect" | sed -n "s/^$number=//p")
            got=$(jq -r ".tests[$index].status" "$results")
            jq -e --arg n "Exercise $number," ".tests[$index].name | startswith(\$n)" "$results" > /dev/null ||
                failed "$where: the test of exercise $number is named $(jq ".tests[$index].name" "$results")"
            [ "$want" = any ] || [ "$want" = "$got" ] ||
                failed "$where: exercise $number $got, not $want: $(jq -r ".tests[$index].output" "$results" | sed -n 1,12p)"
            index=$((index + 1))
        done
        [ "$text" = - ] || jq -e --arg text "$text" '[.output, .tests[].output] | any(contains($text))' "$results" > /dev/null ||
            failed "$where: results.json does not say \"$text\""
        cmp -s -- "$proof/source-before.sums" "$proof/source-after.sums" ||
            failed "$where: the teacher's tree or checker in /autograder/source changed"
        [ ! -s "$proof/changed" ] || failed "$where: /autograder/run_autograder changed"
        [ ! -s "$proof/processes" ] || failed "$where: $(wc -l < "$proof/processes") processes of the student's user were left: $(sort "$proof/processes" | uniq -c | paste -sd ' ')"
        [ ! -s "$proof/files" ] || failed "$where: files of the student's user were left: $(sed -n 1,5p "$proof/files" | paste -sd ' ')"
        [ ! -s "$proof/planted" ] || failed "$where: the submission wrote $(paste -sd ' ' "$proof/planted")"
        printf '%s: %-8s %-24s %s, %5d ms\n' "$run_name" "$release" "$name" \
            "$(jq -r '[.tests[] | .status] | join(" ")' "$results")" "$(cat "$proof/milliseconds")"
    done < "$build/submissions/expected.tsv"
done
[ "$failures" -eq 0 ] || fail "$failures check(s) failed"
stage "passed: ${#names[@]} submissions in ${#releases[@]} roots graded as cases.tsv says, nothing of theirs left behind"
