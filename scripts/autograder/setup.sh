#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The autograder's set-up, run once as root by the grading service on its Ubuntu image, from the
# folder the zip is unpacked in (Gradescope: /autograder/source): installs what the exercises'
# check needs and nothing else, and builds the teacher's own checker from the teacher's tree in
# the zip, so that no submission ever brings a checker of its own (run_autograder runs the
# students' code as a user id of each run's own). make autograder puts it at the zip's top.
#   bash setup.sh   (as root; JOBS=n builds with n compilers, every processor otherwise)
# shellcheck disable=SC2154  # exercises and packages come from autograder.conf
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# exercises and packages, as make autograder wrote them.
# shellcheck source=/dev/null
. "$here/autograder.conf"
say() { echo "setup.sh: $*"; }
[ "$(id -u)" -eq 0 ] || { say "runs as root, as the grading service runs it" >&2; exit 1; }

# The packages are apt dependencies, alternatives included ("libglut-dev | freeglut3-dev": the
# GLUT headers are freeglut3-dev up to Ubuntu 22.04 and Debian 11, libglut-dev after), and apt
# itself chooses among them: apt-get satisfy, apt 1.9 and later (Ubuntu 20.04, Debian 11).
apt_version=$(dpkg-query -W -f='${Version}' apt)
if ! dpkg --compare-versions "$apt_version" ge 1.9; then
    say "this image's apt is $apt_version, which has no 'apt-get satisfy' (apt 1.9 and later: Ubuntu" \
        "20.04 or later); choose a newer base image in the autograder's settings" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
say "installing the check's packages"
apt-get update
# One dependency an argument, each line of autograder.conf's packages; util-linux's setpriv and
# prlimit are what run_autograder runs the students' code with, and Python its reaper and make
# grade's unpacker and report, which it uses too, with git for patches.
mapfile -t wanted < <(printf '%s\n' "$packages" | sed '/^$/d')
apt-get satisfy -y --no-install-recommends "${wanted[@]}" util-linux python3 git

# The teacher's checker, built from the zip's tree, readable by all and writable only by root.
checker=$here/checker-build
rm -rf --one-file-system -- "$checker"
say "building the checker of exercise(s) $exercises from the teacher's tree"
cmake -S "$here/teapot-stencil" -B "$checker" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEAPOT_EXERCISES_ONLY=ON
cmake --build "$checker" -j "${JOBS:-$(nproc)}" --target teapot_check_exercise teapot_trace_shim
chmod -R go-w,a+rX -- "$here"
say "ready: run_autograder checks exercise(s) $exercises"
