#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A root's run stops at the first step that fails and names it, and writes through no link
# planted where it writes: a table of failures planted in make test-debian's run
# (scripts/test-debian.sh), with mmdebstrap stood in for by a stub on PATH (no root is made).
# Each case: the run's status, what it says, nothing written through a link, and nothing left
# outside the build folder (the home, TMPDIR) nor in the cache's temporary folder.
#   tests/scripts/root_steps_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
# A source tarball (a package build, a root's run of the suite) has no commit to export: no tool is
# missing there, so it skips even where every suite is required.
if ! git -C "$source_dir" rev-parse --verify -q HEAD > /dev/null 2>&1; then
    echo "SKIPPED: make test-debian exports a commit, and $source_dir is no git work tree (a source tarball)"
    exit 0
fi
rm -rf -- "$work"
mkdir -p -- "$work/bin"
# The stub: makes an empty tarball where mmdebstrap would make a root, after writing into its
# TMPDIR as mmdebstrap unpacks there; in a run, prints what the suite would. STUB_FAIL=make or
# run fails there.
cat > "$work/bin/mmdebstrap" <<'STUB'
#!/bin/sh
set -e
for argument; do last=$argument; done
head -c 1048576 /dev/zero > "$TMPDIR/unpacked"
rm -f "$TMPDIR/unpacked"
case " $* " in
    *" --variant=apt "*)
        [ "${STUB_FAIL:-}" != make ] || { echo "E: stub: making failed" >&2; exit 1; }
        for argument; do case $argument in *.tar) out=$argument ;; esac; done
        tar -cf "$out" -T /dev/null ;;
    *)
        [ "${STUB_FAIL:-}" != run ] || { echo "E: stub: a hook failed" >&2; exit 1; }
        echo "versions: stub"; echo "100% tests passed, 0 tests failed out of 1" ;;
esac
STUB
chmod +x "$work/bin/mmdebstrap"
failures=0 cases=0

# run NAME EXPECT_STATUS EXPECT_TEXT [WRAPPER...]: one run of make test-debian on bookworm in
# the work folder, as the table's case NAME; PLANT (a function of the case) plants its failure
# before it.
run_case() {
    local name=$1 expect_status=$2 expect_text=$3 status=0 left
    shift 3
    cases=$((cases + 1))
    local dir=$work/case-$cases
    mkdir -p -- "$dir/home" "$dir/tmp" "$dir/victim"
    echo untouched > "$dir/victim/file"
    plant "$dir"
    "$@" env PATH="$work/bin:$PATH" HOME="$dir/home" TMPDIR="$dir/tmp" ROOTS_CACHE="$dir/cache" \
        "$source_dir/scripts/test-debian.sh" "$dir/debian" bookworm > "$dir/output" 2>&1 || status=$?
    left=$(find "$dir/home" "$dir/tmp" "$dir/cache/tmp" -mindepth 1 2> /dev/null | sed -n 1,5p || true)
    if [ "$expect_status" = pass ] && [ "$status" -ne 0 ] || [ "$expect_status" = fail ] && [ "$status" -eq 0 ]; then
        echo "FAILED $name: status $status, expected to $expect_status:"; tail -n 5 "$dir/output"
        failures=$((failures + 1))
    elif ! grep -q -F -- "$expect_text" "$dir/output"; then
        echo "FAILED $name: the run did not say '$expect_text':"; tail -n 5 "$dir/output"
        failures=$((failures + 1))
    elif [ "$(cat -- "$dir/victim/file")" != untouched ] || [ "$(find "$dir/victim" -mindepth 1 | wc -l)" -ne 1 ]; then
        echo "FAILED $name: written through a planted link: $(find "$dir/victim" -mindepth 1 | paste -sd ' ')"
        failures=$((failures + 1))
    elif [ -n "$left" ]; then
        echo "FAILED $name: left behind: $left"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}
# mark FOLDER: FOLDER as a working folder of the project's scripts, as an earlier run left it.
mark() { mkdir -p -- "$1"; echo "made by teapot-stencil's scripts, which may delete what is in this folder" > "$1/.teapot-stencil-folder"; }

plant() { :; }
run_case "a run where nothing fails" pass "make test passed on stub"
plant() { mark "$1/cache"; ln -s -- "$1/nowhere" "$1/cache/tmp"; }
run_case "a dangling link at the cache's tmp: replaced" pass "make test passed on stub"
plant() { mark "$1/cache"; ln -s -- "$1/victim" "$1/cache/tmp"; }
run_case "a link at the cache's tmp to another folder: replaced" pass "make test passed on stub"
plant() { mark "$1/debian"; ln -s -- "$1/victim/file" "$1/debian/bookworm.log"; ln -s -- "$1/victim/file" "$1/debian/source.tar"; }
run_case "links at the log and the source tarball: replaced" pass "make test passed on stub"
plant() { mkdir -p -- "$1/cache"; ln -s -- "$1/victim/file" "$1/cache/.teapot-stencil-folder"; }
run_case "a link as the cache's mark: refused" fail "did not make"
plant() { mark "$1/cache"; touch -- "$1/cache/tmp"; }
run_case "a file at the cache's tmp: the run stops there, naming it" fail "FAILED making the run's folder in"
plant() { :; }
run_case "mmdebstrap fails making the root" fail "FAILED making a root of bookworm" env STUB_FAIL=make
run_case "a hook fails in the root" fail "make test failed on bookworm" env STUB_FAIL=run
# A cache the run may not write, and a temporary folder that is full, in mount namespaces of
# bubblewrap's (nothing is mounted on the machine).
if command -v bwrap > /dev/null; then
    plant() { mark "$1/cache"; }
    run_case "an unwritable cache" fail "FAILED making the run's folder in" bwrap --dev-bind / / --ro-bind "$work/case-$((cases + 1))/cache" "$work/case-$((cases + 1))/cache" --
    plant() { mark "$1/cache"; mkdir -p -- "$1/cache/tmp"; }
    run_case "a full temporary folder" fail "FAILED making a root of bookworm" \
        bwrap --dev-bind / / --size 65536 --tmpfs "$work/case-$((cases + 1))/cache/tmp" --
elif [ -n "${TEAPOT_REQUIRE_SUITES:-}" ]; then
    echo "FAILED: bubblewrap is missing, and TEAPOT_REQUIRE_SUITES is set"; failures=$((failures + 1))
else
    echo "SKIPPED: an unwritable cache and a full temporary folder (bubblewrap is missing)"
fi
if [ "$failures" -gt 0 ]; then
    echo "$failures of $cases cases failed"
    exit 1
fi
echo "all $cases cases: each failure stopped the run, named; no link written through; nothing left outside"
