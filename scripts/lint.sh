#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static checks: shellcheck over every script, pyflakes and Python 3.8's grammar over every
# Python file, clang-format's layout and clang-tidy's checks over every C++ file that git tracks,
# the desktop entry, the AppStream metadata, the manual page, and lintian on the Debian package,
# with any finding an error. Needs a built build folder with compile_commands.json (make lint sees to it).
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
# The tools' temporary files go to the build folder, never the machine's /tmp: lintian leaves
# its cache of the package's ELF data (mldbm-elf-*) behind in the temporary folder.
TMPDIR=$(cd -- "$build_dir" && pwd)/tmp
export TMPDIR
rm -rf -- "$TMPDIR"
mkdir -p -- "$TMPDIR"

# Every shell script git tracks, wherever it is: the .sh files and those without a suffix whose
# first line names a shell.
scripts=$(git ls-files '*.sh' .ci/run scripts/autograder/run_autograder)
echo "lint: shellcheck $(shellcheck --version | sed -n 's/^version: //p'), every remark counts"
# shellcheck disable=SC2086  # one word a file
shellcheck --external-sources $scripts

# The Python files run on Python 3.8 too (Ubuntu 20.04's, in Gradescope's older images): their
# grammar is checked as 3.8's, and pyflakes finds names that are not defined or not used.
python_files=$(git ls-files '*.py')
echo "lint: pyflakes $(pyflakes3 --version | sed -n '1s/ .*//p'), Python 3.8's grammar"
# shellcheck disable=SC2086  # one word a file
pyflakes3 $python_files
# shellcheck disable=SC2086  # one word a file
/usr/bin/python3 -c 'import ast, sys
for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as source:
        ast.parse(source.read(), name, feature_version=(3, 8))' $python_files

sources=$(git ls-files '*.cpp' '*.h')
echo "lint: clang-format $(clang-format --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')"
# shellcheck disable=SC2086  # one word a file
clang-format --dry-run --Werror $sources

echo "lint: clang-tidy $(clang-tidy --version | sed -n 's/.*LLVM version \([0-9.]*\).*/\1/p'), the checks clang-tidy 14 knows"
# clang-tidy checks a file once for each command that compiles it: the program's main.cpp is
# compiled again for every mutant and every exercise answer, a test support file for each shim.
# It reads a copy of the compile commands with one command a file, the program's own where
# there are several (not a mutant's or an answer's, which see patched headers).
mkdir -p "$build_dir/clang-tidy"
jq 'map(select(.command | test("CMakeFiles/teapot(-stencil|_tests)-(mutated|answer)-") | not)) | unique_by(.file)' \
    "$build_dir/compile_commands.json" > "$build_dir/clang-tidy/compile_commands.json"
# Every finding is an error (WarningsAsErrors), so clang-tidy's exit status says whether there
# was one; its report, without the counts and progress lines it prints besides, is shown then.
if ! git ls-files '*.cpp' | xargs -P "${JOBS:-$(nproc)}" -n 4 clang-tidy --quiet -p "$build_dir/clang-tidy" \
    > "$build_dir/clang-tidy.log" 2>&1; then
    grep -v -E '^[0-9]+ warnings? (generated|treated as errors?)\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^\[[0-9]+/[0-9]+\] Processing file' \
        "$build_dir/clang-tidy.log" || true
    echo "lint: clang-tidy found the problems above" >&2
    exit 1
fi
echo "lint: desktop entry, AppStream metadata and manual page"
desktop-file-validate packaging/org.teapot_stencil.teapot_stencil.desktop
# Nothing above a remark: a warning or an error fails. Without a HOMEPAGE named the metadata
# has none on purpose, and AppStream 1.0's warning about it is expected; every other one counts.
appstream_expected='^$'
if ! grep -q '<url type="homepage">' "$build_dir/org.teapot_stencil.teapot_stencil.metainfo.xml"; then
    echo "lint: no HOMEPAGE given; the AppStream validator's warning that there is none is left out"
    appstream_expected=': url-homepage-missing$'
fi
appstream_status=0
appstream_report=$(appstreamcli validate --no-net --explain "$build_dir/org.teapot_stencil.teapot_stencil.metainfo.xml" 2>&1) ||
    appstream_status=$?
unexpected=$(printf '%s\n' "$appstream_report" | grep '^[EW]: ' | grep -v "$appstream_expected" || true)
# A failure with no finding at all is a validator that could not run.
findings=$(printf '%s\n' "$appstream_report" | grep -c '^[EW]: ' || true)
if [ -n "$unexpected" ] || { [ "$appstream_status" -ne 0 ] && [ "$findings" -eq 0 ]; }; then
    echo "$appstream_report"
    echo "lint: the AppStream validator has findings above a remark" >&2
    exit 1
fi
man_warnings=$(man --warnings -E UTF-8 -l "$build_dir/teapot-stencil.1" 2>&1 >/dev/null)
if [ -n "$man_warnings" ]; then
    echo "$man_warnings"
    echo "lint: the manual page does not render cleanly" >&2
    exit 1
fi
echo "lint: Debian package"
# A package of its own, made afresh, so that exactly one .deb is judged.
rm -rf "$build_dir/lint-package"
(cd "$build_dir" && cpack -G DEB -B lint-package > cpack.log 2>&1) || { cat "$build_dir/cpack.log"; exit 1; }
deb=$(find "$build_dir/lint-package" -maxdepth 1 -name 'teapot-stencil_*.deb')
# Without a maintainer named, the package carries a placeholder address on purpose; that one
# complaint is expected, every other finding counts.
placeholder_tags=""
if [[ "$(dpkg-deb --field "$deb" Maintainer)" == *"@invalid>"* ]]; then
    echo "lint: no CONTACT given; lintian's complaint about the placeholder maintainer address is left out"
    placeholder_tags="--suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog"
fi
# lintian's notice that it runs as root (as CI does) is no finding.
lintian_status=0
# shellcheck disable=SC2086  # no option or one
lintian --info --pedantic --fail-on error,warning,info,pedantic $placeholder_tags "$deb" \
    > "$build_dir/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$build_dir/lintian.log" || true
[ "$lintian_status" -eq 0 ] || { echo "lint: lintian found the problems above" >&2; exit 1; }
echo "lint: clean"
