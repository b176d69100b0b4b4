#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The folders the make targets are given, and what make clean removes, as one table of cases (the
# test FoldersAreOneWordAndCleanRemovesOnlyItsOwn; it needs no root and no network):
# - every target that takes a folder (BUILD_DIR, EXERCISE_DIR, PACKAGER_DIR, ROOTS_CACHE) hands a
#   name with a space, quotes, a $, a leading - and glob characters to its tools as that one folder,
#   seen by stand-ins for cmake, ctest, the scripts and the built programs; and the program really
#   configures, builds and cleans in such a folder, beside one named like the name's first word;
# - make clean removes a build of this source tree and a working folder of its scripts, under
#   any name, and leaves alone, naming it, another project's build, the tree itself (an in-source
#   cache), a folder above it, a folder reached through a symbolic link (at its end, with a trailing
#   slash, or in the middle of its path), a folder with a mount below it or one that is one;
# - the scripts that make a working folder refuse one they did not make, and replace a symbolic
#   link planted where they write a file, never writing through it.
#   scripts/test-folders.sh SCRATCH   (a folder of its own inside the build folder)
# The helpers below that are asked in conditions (kept, made_by_this_tree) are questions: set -e
# has nothing to stop in them.
# shellcheck disable=SC2310
set -euo pipefail
source_tree=$(cd -- "$(dirname -- "$0")/.." && pwd -P)
# shellcheck source=scripts/folders.sh
. "$source_tree/scripts/folders.sh"
[ $# -eq 1 ] || { echo "usage: scripts/test-folders.sh SCRATCH" >&2; exit 2; }
remove_tree "$1"
mkdir -p -- "$1"
scratch=$(cd -- "$1" && pwd -P)
failures=0
failed() {
    printf 'FAILED: %s\n' "$*" >&2
    failures=$((failures + 1))
}
# A make of its own, apart from the make that runs the tests and from a package build.
alone=(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u DEB_HOST_ARCH -u DEB_BUILD_ARCH)
front_end() { "${alone[@]}" make -s "$@"; }
# A name that holds every kind of character a shell or make could split or expand.
hostile="-fh x'q\"\$HOME [g]*"

# The targets, with stand-ins that write down how they were called: the program (its name as
# called), its working folder and ROOTS_CACHE, and each argument, each line in bash's quoting.
dry=$scratch/dry
mkdir -p -- "$dry/scripts" "$dry/fake" "$dry/build-windows"
cp -- "$source_tree/Makefile" "$dry/"
cat > "$dry/fake/record" << 'EOF'
#!/usr/bin/env bash
{
    printf 'run %q\ncwd %q\nenv ROOTS_CACHE=%q\n' "$0" "$PWD" "${ROOTS_CACHE-}"
    for argument; do printf 'arg %q\n' "$argument"; done
} >> "$RECORD"
EOF
chmod +x "$dry/fake/record"
for tool in cmake ctest cpack apitrace glretrace; do ln -s record "$dry/fake/$tool"; done
printf '#!/bin/sh\nexit 1\n' > "$dry/fake/bwrap" # no private /tmp for the stand-in ctest
chmod +x "$dry/fake/bwrap"
mkdir -p -- "$dry/scripts/grade"
for script in setup clean test-mutants test-debian test-packager build-windows grade/grade; do
    cp -- "$dry/fake/record" "$dry/scripts/$script.sh"
done
touch -- "$dry/build-windows/teapot-stencil-1-windows-x86_64.zip"
programs=(teapot-stencil tests/teapot_make_screenshots tests/teapot_near_plane tests/teapot_make_lesson
    tests/teapot_check_exercise tests/teapot_frame_page)
# The hostile name, and the plain space of a path that make once cut into two (/x/fh x configured /x/fh).
dry_names=("$hostile" "$dry/fh x")
for name in "${dry_names[@]}"; do
    for program in "${programs[@]}"; do
        mkdir -p -- "$(dirname -- "$dry/${name#"$dry/"}/$program")"
        cp -- "$dry/fake/record" "$dry/${name#"$dry/"}/$program"
    done
done
# target, variable, a line its stand-ins must have written: @ for the folder as the target hands it
# on (a relative one that starts with a - after ./), % for the folder's absolute path.
dry_rows="program BUILD_DIR arg @
run BUILD_DIR run @/teapot-stencil
build BUILD_DIR arg @
test BUILD_DIR cwd %
test-mutants BUILD_DIR arg @
test-windows BUILD_DIR cwd %
test-wayland BUILD_DIR cwd %
test-browser BUILD_DIR cwd %
screenshots BUILD_DIR run @/tests/teapot_make_screenshots
near-plane BUILD_DIR run @/tests/teapot_near_plane
lesson BUILD_DIR arg @/lesson
exercise-pictures BUILD_DIR arg @/tests/teapot-stencil-answer-12
exercise EXERCISE_DIR arg @/teapot-stencil
frame EXERCISE_DIR arg @/teapot-stencil
grade GRADE_DIR arg @
test-packager PACKAGER_DIR arg @
test-packager ROOTS_CACHE env ROOTS_CACHE=@
test-debian ROOTS_CACHE env ROOTS_CACHE=@
test-arm64 ROOTS_CACHE env ROOTS_CACHE=@
clean BUILD_DIR arg @
clean EXERCISE_DIR arg @
clean PACKAGER_DIR arg @
clean ROOTS_CACHE arg @
clean GRADE_DIR arg @"
for name in "${dry_names[@]}"; do
    handed=$name
    [[ $name != -* ]] || handed=./$name
    while read -r target variable kind expected; do
        log=$dry/record.log
        : > "$log"
        expected=${expected//@/$(printf %q "$handed")}
        expected=${expected//%/$(printf %q "$dry/${name#"$dry/"}")}
        PATH=$dry/fake:$PATH RECORD=$log front_end -C "$dry" "$target" "$variable=$name" N=3 > "$log.out" 2>&1 ||
            failed "make $target $variable=$name failed: $(cat -- "$log.out")"
        grep -q -x -F -- "$kind $expected" "$log" ||
            failed "make $target did not hand $variable=$name on as one folder; its tools saw:"$'\n'"$(indent < "$log")"
    done <<< "$dry_rows"
done
[ "$failures" -gt 0 ] || echo "every target handed each folder variable on as one folder: $(wc -l <<< "$dry_rows") cases, two names"

# make clean in a copy of the project, the source tree whose builds count; it lives inside
# a folder of its own, "above", so that a folder above the tree can be named.
above=$scratch/above
project=$above/project
mkdir -p -- "$project"
for entry in "$source_tree"/* "$source_tree"/.[!.]*; do
    case ${entry##*/} in .git | build* | out | Testing) continue ;; esac
    # Build folders under other names (a package build's obj-*), this test's own among them.
    [ ! -e "$entry/CMakeCache.txt" ] || continue
    case $scratch/ in "$entry"/*) continue ;; esac
    cp -R -- "$entry" "$project/"
done
printf '#!/bin/sh\nexit 0\n' > "$project/scripts/setup.sh" # the packages are the suite's to have
# cache FOLDER TREE: a CMakeCache.txt in FOLDER as CMake writes it for the source tree TREE.
cache() {
    mkdir -p -- "$1"
    printf '# This is the CMakeCache file.\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_CACHEFILE_DIR:INTERNAL=%s\n' "$2" "$1" \
        > "$1/CMakeCache.txt"
}
keep() { mkdir -p -- "$1" && echo keep > "$1/file"; }
kept() { [ "$(cat -- "$1/file" 2> /dev/null)" = keep ]; }
mark() { mkdir -p -- "$1" && echo "made by teapot-stencil's scripts" > "$1/.teapot-stencil-folder"; }
clean_log=$scratch/clean.log
# clean_case WHAT OUTCOME BUILD_DIR FOLDER: make clean BUILD_DIR=… in the copy; OUTCOME is removed
# (FOLDER is gone, and make clean passed) or kept (FOLDER keeps its file, and make clean failed,
# naming BUILD_DIR).
clean_case() {
    local what=$1 outcome=$2 given=$3 folder=$4 status=0
    front_end -C "$project" clean BUILD_DIR="$given" > "$clean_log" 2>&1 || status=$?
    case $outcome in
        removed)
            [ "$status" -eq 0 ] || failed "$what: make clean failed: $(cat -- "$clean_log")"
            [ ! -e "$folder" ] || failed "$what: make clean left $folder"
            ;;
        kept)
            kept "$folder" || failed "$what: make clean removed or changed $folder"
            [ "$status" -ne 0 ] || failed "$what: make clean passed, leaving $folder, without saying so"
            grep -q -F -- "leaving $given alone" "$clean_log" ||
                failed "$what: make clean did not name what it left alone: $(cat -- "$clean_log")"
            ;;
    esac
}
other=$scratch/other-project
mkdir -p -- "$other"
cache "$scratch/own" "$project"
keep "$scratch/own"
clean_case "a build of this tree" removed "$scratch/own" "$scratch/own"
mark "$scratch/marked"
keep "$scratch/marked"
clean_case "a working folder of the scripts" removed "$scratch/marked" "$scratch/marked"
cache "$scratch/theirs" "$other"
keep "$scratch/theirs"
clean_case "another project's build folder" kept "$scratch/theirs" "$scratch/theirs"
keep "$scratch/empty-cache"
touch -- "$scratch/empty-cache/CMakeCache.txt"
clean_case "a CMakeCache.txt that names no source tree" kept "$scratch/empty-cache" "$scratch/empty-cache"
keep "$scratch/home"
clean_case "a home folder" kept "$scratch/home" "$scratch/home"
cache "$project" "$project"
keep "$project"
clean_case "the tree itself, holding an in-source CMakeCache.txt" kept "$project" "$project"
clean_case "the tree itself, with a trailing slash" kept "$project/" "$project"
clean_case "the tree itself, as ." kept . "$project"
rm -f -- "$project/CMakeCache.txt"
cache "$above" "$project"
mark "$above"
keep "$above"
clean_case "a folder above the tree, with a cache and a mark" kept "$above" "$above"
clean_case "a folder above the tree, as .." kept .. "$above"
rm -f -- "$above/CMakeCache.txt" "$above/.teapot-stencil-folder"
cache "$scratch/target" "$project"
keep "$scratch/target"
ln -s target "$scratch/link"
clean_case "a link to a build of this tree" kept "$scratch/link" "$scratch/target"
clean_case "a link to a build of this tree, with a trailing slash" kept "$scratch/link/" "$scratch/target"
clean_case "a link to a build of this tree, with two trailing slashes" kept "$scratch/link//" "$scratch/target"
cache "$scratch/real/build" "$project"
keep "$scratch/real/build"
ln -s real "$scratch/middle"
clean_case "a link in the middle of the path" kept "$scratch/middle/build" "$scratch/real/build"
keep "$scratch/linked-cache"
ln -s ../target/CMakeCache.txt "$scratch/linked-cache/CMakeCache.txt"
clean_case "a CMakeCache.txt that is a link" kept "$scratch/linked-cache" "$scratch/linked-cache"
keep "$scratch/linked-mark"
ln -s ../target/CMakeCache.txt "$scratch/linked-mark/.teapot-stencil-folder"
clean_case "a mark that is a link" kept "$scratch/linked-mark" "$scratch/linked-mark"
# Names that a shell or make would split or expand, each a build of this tree beside the folders
# its pieces name: only the one folder goes.
names=("a b" "it's" 'say "so"' "\$HOME" "-x" "[g]*" "new
line")
for name in "${names[@]}"; do
    keep "$scratch/names/a"
    keep "$scratch/names/b"
    keep "$scratch/names/g"
    keep "$scratch/names/x"
    cache "$scratch/names/$name" "$project"
    clean_case "the name ${name//$'\n'/\\n}" removed "$scratch/names/$name" "$scratch/names/$name"
    for piece in a b g x; do kept "$scratch/names/$piece" || failed "make clean of ${name//$'\n'/\\n} removed $piece"; done
done
# A relative name with a leading -, given from inside the tree.
cache "$project/-x y" "$project"
(cd -- "$project" && front_end clean BUILD_DIR="-x y") > "$clean_log" 2>&1 || failed "make clean BUILD_DIR=-x y failed: $(cat -- "$clean_log")"
[ ! -e "$project/-x y" ] || failed "make clean BUILD_DIR=\"-x y\" (relative, a leading -) left it"
[ "$failures" -gt 0 ] || echo "make clean removed only this tree's builds and its scripts' folders, under any name"

# A folder with something mounted below it, and one that is itself a mountpoint, in a mount
# namespace of bubblewrap's (nothing is mounted on the machine), under names with a space and a
# line end: refused, naming the mountpoint, and what is mounted there stays whole.
if ! bwrap --dev-bind / / --tmpfs "$scratch" true 2> /dev/null; then
    echo "SKIPPED the cases with mounts: bubblewrap can make no mount namespace here ($(bwrap --dev-bind / / true 2>&1 || true))"
else
    # What is mounted holds a build of this tree too, so that only the mount stops make clean.
    mounted=$scratch/mounted
    cache "$mounted" "$project"
    keep "$mounted"
    for name in "sp ace" $'new\nline'; do
        probe=$scratch/$name/build-probe
        for point in "$probe/root/dev" "$probe"; do
            cache "$probe" "$project"
            mkdir -p -- "$probe/root/dev"
            if bwrap --dev-bind / / --bind "$mounted" "$point" -- \
                "${alone[@]}" make -s -C "$project" clean BUILD_DIR="$probe" > "$clean_log" 2>&1; then
                failed "make clean removed a folder with a mount at ${point//$'\n'/\\n}"
            elif ! grep -q -F -- "mounted below it" "$clean_log" || ! grep -q -x -F -- "    $point" "$clean_log"; then
                failed "make clean refused a folder with a mount without naming the mountpoint: $(cat -- "$clean_log")"
            fi
            kept "$mounted" || failed "make clean deleted through a mountpoint"
            clean_case "${name//$'\n'/\\n} once nothing is mounted there" removed "$probe" "$probe"
        done
    done
    [ "$failures" -gt 0 ] || echo "make clean refused a folder that is, or holds, a mountpoint, naming it"
fi

# A real build of the program in a folder named like that (CMake itself takes no " in a build
# path), beside the folder its first word names: configured, built and cleaned as the one folder.
real_name="-fh x'q\$HOME [g]*"
keep "$project/-fh"
# As many compilers as make test runs, or as a package build allows (parallel=N).
jobs=${JOBS:-}
if [ -z "$jobs" ] && [[ " ${DEB_BUILD_OPTIONS:-} " =~ \ parallel=([0-9]+)\  ]]; then jobs=${BASH_REMATCH[1]}; fi
if ! front_end -C "$project" program BUILD_DIR="$real_name" JOBS="${jobs:-2}" > "$scratch/program.log" 2>&1; then
    failed "make program BUILD_DIR=$real_name failed: $(tail -n 20 -- "$scratch/program.log")"
elif [ ! -x "$project/$real_name/teapot-stencil" ]; then
    failed "make program BUILD_DIR=$real_name made no $real_name/teapot-stencil"
fi
if [ -e "$project/-fh/CMakeCache.txt" ] || ! kept "$project/-fh"; then failed "make program configured into -fh"; fi
(cd -- "$project" && front_end clean BUILD_DIR="$real_name") > "$clean_log" 2>&1 ||
    failed "make clean BUILD_DIR=$real_name failed: $(cat -- "$clean_log")"
[ ! -e "$project/$real_name" ] || failed "make clean left the program's build in $real_name"
kept "$project/-fh" || failed "make clean removed -fh"
[ "$failures" -gt 0 ] || echo "make program built in $real_name, and make clean removed it, and only it"

# Planted symbolic links where the scripts write, each to a victim outside: replaced, never
# written through. The roots' mirror is one that answers nothing, so that the scripts stop soon
# after they have written their files. They make the commit's source tarball first: in a source
# tree that git takes for no work tree (an unpacked release) they stop before that.
victim=$scratch/victim
plant() {
    local file
    for file in "$@"; do
        mkdir -p -- "$(dirname -- "$file")"
        ln -sfn -- "$victim" "$file"
    done
}
check_victim() {
    [ "$(cat -- "$victim")" = untouched ] || failed "$1 wrote through a planted link"
    echo untouched > "$victim"
}
if ! git -C "$source_tree" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "SKIPPED the planted links: git takes $source_tree for no work tree (an unpacked release, or one another user" \
        "owns), and the scripts make their tarball from one"
else
    echo untouched > "$victim"
    planted=$scratch/planted
    for folder in debian cache cache2 packager release; do mark "$planted/$folder"; done
    plant "$planted/debian/trixie.log" "$planted/debian/source.tar" "$planted/cache/.teapot-stencil-folder"
    ROOTS_CACHE=$planted/cache ROOTS_MIRROR=http://127.0.0.1:9/debian \
        "${alone[@]}" "$source_tree/scripts/test-debian.sh" "$planted/debian" trixie > "$scratch/planted.log" 2>&1 || true
    check_victim "test-debian.sh (its log or source tarball, or the cache's mark)"
    grep -q "did not make" "$scratch/planted.log" || failed "test-debian.sh did not refuse a cache whose mark is a link"
    for file in trixie.log source.tar; do
        [ ! -L "$planted/debian/$file" ] || failed "test-debian.sh left its planted $file a link"
    done
    plant "$planted/packager/packager.log" "$planted/packager/home/.sbuildrc" "$planted/release/SHA256SUMS" \
        "$planted/release/work/release.log"
    ROOTS_CACHE=$planted/cache2 ROOTS_MIRROR=http://127.0.0.1:9/debian \
        "${alone[@]}" "$source_tree/scripts/test-packager.sh" "$planted/packager" bookworm > "$scratch/planted.log" 2>&1 || true
    check_victim "test-packager.sh (its log or sbuild's settings)"
    # (A work tree with changes that are not committed is refused before anything is written.)
    "${alone[@]}" "$source_tree/scripts/release.sh" --source "$planted/release" > "$scratch/planted.log" 2>&1 || true
    check_victim "release.sh (its sums or log)"
    [ "$failures" -gt 0 ] || echo "planted links where the scripts write were replaced, never written through"
fi

# A folder the scripts did not make, such as a home folder, is refused and left as it was.
someone=$scratch/someone-else
for folder in work first second locales root; do keep "$someone/$folder"; done
for script in release.sh test-reproducible.sh test-debian.sh test-packager.sh; do
    arguments=("$someone")
    case "$script" in *debian.sh | *packager.sh) arguments+=(bookworm) ;; esac
    if "${alone[@]}" "$source_tree/scripts/$script" "${arguments[@]}" > "$scratch/refusal.log" 2>&1; then
        failed "$script accepted a folder it did not make"
    fi
    grep -q "did not make" "$scratch/refusal.log" || failed "$script did not say why it refused: $(cat -- "$scratch/refusal.log")"
done
for folder in work first second locales root; do kept "$someone/$folder" || failed "$someone/$folder was changed"; done
[ "$failures" -gt 0 ] || echo "release, test-reproducible, test-debian and test-packager refused a folder they did not make, and left it whole"

if [ "$failures" -gt 0 ]; then
    echo "$failures cases failed" >&2
    exit 1
fi
remove_tree "$scratch"
echo "passed"
