#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What grading needs of the teacher's own tree, made once in TEACHER (and kept while the commit
# stays the same): the tree as the class got it (the commit's files without the reference
# answers, as make handout packs them), the exercises' checker and its trace library built from
# it (the frame page's recorder is built in the same folder by scripts/grade/grade.sh, while the
# checks run), and the program built from it in the sandbox, at the place every submission's build takes
# there, so that a submission's build recompiles only the files the student changed. TEACHER/frames
# keeps the frame pages recorded for this commit, by what they were recorded from.
#   scripts/grade/prepare.sh TEACHER_TREE TEACHER
# TEACHER_TREE is the teacher's git work tree; TEACHER a folder of the grading scripts' own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/folders.sh
. "$here/../folders.sh"
# shellcheck source=scripts/grade/sandbox.sh
. "$here/sandbox.sh"
[ $# -eq 2 ] || { echo "usage: scripts/grade/prepare.sh TEACHER_TREE TEACHER" >&2; exit 2; }
tree=$(cd -- "$1" && pwd)
own_folder "$2"
teacher=$(cd -- "$2" && pwd)
jobs=${JOBS:-$(nproc)}

commit=$(git -C "$tree" rev-parse HEAD 2> /dev/null) || {
    echo "grade: $tree is no git work tree: grading builds the class's tree from the teacher's commit (a clone)" >&2
    exit 2
}
[ -z "$(git -C "$tree" status --porcelain --untracked-files=no)" ] ||
    echo "grade: the teacher's tree has changes that are not committed; grading uses commit ${commit:0:12} without them"
# What was made depends on these scripts too: a change to them makes it again.
commit="$commit $(cat "$here/prepare.sh" "$here/sandbox.sh" | sha256sum | cut -c1-16)"
if [ -f "$teacher/ready" ] && [ "$(cat "$teacher/ready")" = "$commit" ]; then
    exit 0
fi
rm -f -- "$teacher/ready"
for folder in pristine checker base frames; do
    remove_tree "$teacher/$folder"
done
mkdir -p -- "$teacher/pristine" "$teacher/checker" "$teacher/base"
git -C "$tree" archive --format=tar HEAD -- . ':(exclude)docs/exercises/answers' | tar -x -C "$teacher/pristine"

# The checker is the teacher's code: built as make exercise builds it, outside the sandbox.
echo "grade: building the exercises' checker from the teacher's tree"
# Its build is one PID namespace of bubblewrap's that sees the whole machine, tied to this script:
# if this script dies, however, the namespace's first process dies and the kernel ends every
# compiler with it.
# shellcheck disable=SC2016  # the script runs in the namespace, with its own arguments
if ! setpriv --pdeathsig KILL -- bwrap --dev-bind / / --unshare-pid --die-with-parent --proc /proc -- \
    /bin/sh -c 'cmake -S "$1/pristine" -B "$1/checker" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEAPOT_EXERCISES_ONLY=ON &&
        cmake --build "$1/checker" -j "$2" --target teapot_check_exercise teapot_trace_shim' sh "$teacher" "$jobs" \
    < /dev/null > "$teacher/checker.log" 2>&1; then
    cat "$teacher/checker.log" >&2
    echo "grade: the checker does not build from the teacher's tree" >&2
    exit 1
fi

# The program, in the sandbox where submissions are built: the same paths, the same flags.
echo "grade: building the program from the teacher's tree"
hand_to_sandbox "$teacher/base"
status=0
sandbox_command --ro-bind "$teacher/pristine" /grade/tree --bind "$teacher/base" /grade/build --
# shellcheck disable=SC2016  # the script runs in the sandbox, with its own arguments
"${sandbox[@]}" /bin/sh -c 'cmake -S /grade/tree -B /grade/build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEAPOT_BUILD_TESTS=OFF \
                    -DTEAPOT_REQUIRE_TESTS=OFF && cmake --build /grade/build -j "$1" --target teapot-stencil' \
    sh "$jobs" < /dev/null > "$teacher/base.log" 2>&1 || status=$?
take_back "$teacher/base"
if [ "$status" -ne 0 ]; then
    cat "$teacher/base.log" >&2
    echo "grade: the program does not build from the teacher's tree" >&2
    exit 1
fi
echo "$commit" > "$teacher/ready"
