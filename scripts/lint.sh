#!/bin/sh
# The static checks: clang-format's layout and clang-tidy's checks over every C++ file that
# git tracks, and the desktop entry and manual page, with any finding an error. Needs a configured build folder with
# compile_commands.json (make lint sees to it).
set -eu
build_dir=${1:-build}
cd "$(dirname "$0")/.."

sources=$(git ls-files '*.cpp' '*.h')
echo "lint: clang-format"
# shellcheck disable=SC2086  # one word a file
clang-format --dry-run --Werror $sources

echo "lint: clang-tidy"
git ls-files '*.cpp' | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build_dir" 2>&1 \
    | grep -v -E '^[0-9]+ warnings? (generated|treated as errors?)\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' \
    > "$build_dir/clang-tidy.log" || true
if [ -s "$build_dir/clang-tidy.log" ]; then
    cat "$build_dir/clang-tidy.log"
    echo "lint: clang-tidy found the problems above" >&2
    exit 1
fi
echo "lint: desktop entry and manual page"
desktop-file-validate packaging/teapot-stencil.desktop
man_warnings=$(man --warnings -E UTF-8 -l packaging/teapot-stencil.1 2>&1 >/dev/null)
if [ -n "$man_warnings" ]; then
    echo "$man_warnings"
    echo "lint: the manual page does not render cleanly" >&2
    exit 1
fi
echo "lint: clean"
