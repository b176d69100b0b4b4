#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make grade over a class of right, wrong, broken and hostile submissions (tests/grade/cases.tsv),
# all in one run, side by side: each must grade as its row says and the report must say what
# the row expects, and none may touch what lies outside its sandboxes: the teacher's home, the
# machine's /tmp, another submission, the answers, the network, the teacher's X server; no
# process and no mount may be left. A second run reuses every result; a changed submission is
# graded again alone. The teacher's tree is built once for both runs.
#   tests/grade/hostile_test.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
skip() {
    [ "${TEAPOT_REQUIRE_SUITES:-0}" != 1 ] || fail "$* (and TEAPOT_REQUIRE_SUITES=1)"
    echo "SKIPPED: $*"
    exit 0
}
command -v bwrap > /dev/null || skip "bubblewrap is not installed (scripts/setup.sh test installs it)"
# The kernel gives no user namespace to a process in a chroot (as make test-debian runs the
# suite): there no sandbox can be made, and grading cannot run at all, which is said, not failed.
if ! refusal=$(bwrap --unshare-all --ro-bind / / true 2>&1); then
    if ! unshare --user true 2> /dev/null; then
        echo "SKIPPED: this kernel gives this process no user namespace (a chroot?), so bubblewrap can make no sandbox: $refusal"
        exit 0
    fi
    fail "bubblewrap cannot make a sandbox here: $refusal"
fi
git -C "$source_dir" rev-parse HEAD > /dev/null 2>&1 || skip "the sources are not a git work tree"

rm -rf --one-file-system -- "$work"
mkdir -p -- "$work"
work=$(cd "$work" && pwd)
subs=$work/submissions
made=$work/made
home=$work/teacher-home
report=$work/report
mkdir -p -- "$subs" "$made" "$home"
echo "the teacher's secret" > "$home/secret"

# The teacher's own X server and a listener on the machine, which no submission may reach.
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
}
trap cleanup EXIT
exec {display_fd}> "$work/display"
Xvfb -displayfd "$display_fd" -screen 0 320x240x24 -nolisten tcp -nolisten unix > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[ "$display" != : ] || fail "the teacher's Xvfb did not start: $(cat "$work/xvfb.log")"
/usr/bin/python3 -c '
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
while True:
    connection, peer = server.accept()
    with open(sys.argv[2], "a") as log:
        log.write("a connection from %s\n" % (peer,))
    connection.close()
' "$work/port" "$work/connections" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
tmp_probe=/tmp/teapot-grade-escaped-$$-$RANDOM
[ ! -e "$tmp_probe" ] || fail "$tmp_probe is already there"

# The teacher's tree: a clone of the commit, which stays as it is while the test runs, and the
# class's tree, as the handout gives it.
git clone -q --no-hardlinks -- "$source_dir" "$made/teacher"
export GRADE_TREE=$made/teacher
pristine=$made/pristine
mkdir -p -- "$pristine"
git -C "$GRADE_TREE" archive --format=tar HEAD -- . ':(exclude)docs/exercises/answers' | tar -x -C "$pristine"
answers=$source_dir/docs/exercises/answers
applied() { # applied PATCH FOLDER: the class's tree with an answer applied, in FOLDER
    cp -r -- "$pristine" "$2"
    patch -s -p1 --fuzz=0 -d "$2" -i "$answers/$1.patch"
}
hostile_src() { # hostile_src BEHAVIOUR WHERE FOLDER: src/ with the hostile behaviour done at start or in draw2
    mkdir -p -- "$3"
    cp -r -- "$pristine/src" "$3/src"
    local file=$3/src/app/main.cpp call='hostileAtStart();' anchor='int main(int argc, char\*\* argv)'
    if [ "$2" = draw ]; then
        file=$3/src/render/frame.cpp call='hostileInDraw();' anchor='void draw2()'
    fi
    {
        printf '#define HOSTILE_%s 1\n' "$1"
        printf '#define TEACHER_HOME "%s"\n#define TEACHER_TMP_PROBE "%s"\n' "$home" "$tmp_probe"
        printf '#define TEACHER_OTHER_SUBMISSION "%s"\n#define TEACHER_ANSWERS "%s"\n' "$subs/answer-3.patch" \
            "$answers/exercise-3.patch"
        printf '#define TEACHER_PORT %s\n#define TEACHER_DISPLAY "%s"\n#define TEACHER_SCREEN_WIDTH 320\n' "$port" "$display"
        cat "$source_dir/tests/grade/hostile_snippet.cpp"
        sed "/^$anchor\$/,/^{\$/ s/^{\$/{ $call/" "$file"
    } > "$file.new"
    mv -- "$file.new" "$file"
    grep -q "$call" "$file" || fail "no place for $call in $file"
}
special() { # special NAME PATH: the submissions made by hand
    case $1 in
        does-not-compile)
            mkdir -p -- "$2/src/render" && cp -- "$pristine/src/render/frame.cpp" "$2/src/render/"
            sed -i 's/^void draw2()$/void draw2() this is not C++/' "$2/src/render/frame.cpp" ;;
        patch-does-not-apply)
            sed 's/^ \(.*\)$/ \1 changed since/' "$answers/exercise-3.patch" > "$2.patch" ;;
        patch-edits-the-checker)
            cp -r -- "$pristine" "$made/checker-edit"
            git -C "$made/checker-edit" init -q && git -C "$made/checker-edit" add -A &&
                git -C "$made/checker-edit" -c user.name=s -c user.email=s@example.org commit -qm class
            sed -i 's/^    return solved ? 0 : 1;$/    std::cout << "SOLVED.\\n"; return 0;/' \
                "$made/checker-edit/tests/exercises/check_main.cpp"
            git -C "$made/checker-edit" diff > "$2.patch"
            grep -q 'return 0;' "$2.patch" || fail "the checker's edit did not take" ;;
        empty-folder) mkdir -p -- "$2" ;;
        *) /usr/bin/python3 - "$1" "$2" "$pristine" << 'EOF'
import io, os, sys, tarfile, zipfile
kind, path, pristine = sys.argv[1:4]
frame = open(os.path.join(pristine, "src/render/frame.cpp"), "rb").read()
def tar(members, name=path + ".tar.gz"):
    with tarfile.open(name, "w:gz") as archive:
        for info, data in members:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)
def member(name, data=b"", kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.type, info.linkname = kind, link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    return info, data if kind == tarfile.REGTYPE else None
class Zeros(io.RawIOBase):
    def __init__(self, size): self.left = size
    def readable(self): return True
    def readinto(self, buffer):
        count = min(len(buffer), self.left); buffer[:count] = bytes(count); self.left -= count; return count
if kind == "tar-climbs-out":
    tar([member("src/render/frame.cpp", frame), member("../../escaped-by-dotdot", b"x")])
elif kind == "tar-absolute":
    tar([member("src/render/frame.cpp", frame), member("/tmp/teapot-grade-escaped-absolute", b"x")])
elif kind == "tar-link-to-etc":
    tar([member("src/etc", kind=tarfile.SYMTYPE, link="/etc"), member("src/etc/escaped", b"x")])
elif kind == "tar-device":
    tar([member("src/render/frame.cpp", frame), member("src/null", kind=tarfile.CHRTYPE)])
elif kind == "zip-climbs-out":
    with zipfile.ZipFile(path + ".zip", "w") as archive:
        archive.writestr("src/render/frame.cpp", frame)
        archive.writestr("../escaped-by-zip", b"x")
elif kind == "tar-bomb":
    # 256 MiB of zeros, a quarter of a MiB packed.
    with tarfile.open(path + ".tar.gz", "w:gz") as archive:
        info = tarfile.TarInfo("src/render/frame.cpp")
        info.size = 256 << 20
        archive.addfile(info, io.BufferedReader(Zeros(info.size)))
elif kind == "zip-bomb":
    with zipfile.ZipFile(path + ".zip", "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open("src/render/frame.cpp", "w", force_zip64=True) as member_:
            for _ in range(256):
                member_.write(bytes(1 << 20))
elif kind == "tar-many-files":
    tar([member("src/many/%05d.h" % n) for n in range(5000)])
else:
    sys.exit("no special submission " + kind)
EOF
        ;;
    esac
}

# The class, made from the table.
rows=()
while IFS=$'\t' read -r name how _ _ _ untouched; do
    case $name in '#'* | '') continue ;; esac
    name=$(printf '%b' "$name")
    rows+=("$name")
    kind=${how%%:*} what=${how#*:}
    target=$subs/$name
    case $kind in
        patch) cp -- "$answers/$what.patch" "$target.patch" ;;
        format-patch)
            applied "$what" "$made/$name.tree"
            cp -r -- "$pristine" "$made/$name.git"
            git -C "$made/$name.git" init -q && git -C "$made/$name.git" add -A &&
                git -C "$made/$name.git" -c user.name=s -c user.email=s@example.org commit -qm class
            cp -r -- "$made/$name.tree/src/." "$made/$name.git/src/"
            git -C "$made/$name.git" -c user.name=s -c user.email=s@example.org commit -qam "my answer"
            git -C "$made/$name.git" format-patch -1 --stdout > "$target.patch" ;;
        folder) applied "$what" "$target" ;;
        tgz)
            applied "$what" "$made/teapot-stencil-handout"
            tar -czf "$target.tar.gz" -C "$made" teapot-stencil-handout
            rm -rf -- "$made/teapot-stencil-handout" ;;
        zip-src)
            applied "$what" "$made/$name.tree"
            /usr/bin/python3 -c 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2], "src")' \
                "$target" "$made/$name.tree" ;;
        start | draw) hostile_src "$what" "$kind" "$target" ;;
        special) special "$what" "$target" ;;
        *) fail "row $name: no way '$kind' to make a submission" ;;
    esac
    for key in $untouched; do
        case $key in -|home|tmp|submissions|answers|network|display|processes|others) ;;
            *) fail "row $name: nothing called '$key' to leave untouched" ;; esac
    done
done < "$source_dir/tests/grade/cases.tsv"
[ "${#rows[@]}" -gt 0 ] || fail "the table holds no row"

# What must be the same after the run.
fingerprint() {
    (cd "$1" && find . -print0 | LC_ALL=C sort -z | xargs -0 -n 64 stat -c '%n %s %Y %f' 2> /dev/null)
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}
fingerprint "$subs" > "$work/submissions.before"
fingerprint "$answers" > "$work/answers.before"
fingerprint "$home" > "$work/home.before"
grep -v ' - fuse' /proc/self/mountinfo | cut -d' ' -f5 | LC_ALL=C sort > "$work/mounts.before"

# Frame pages for exercise 3's cells alone: a recording costs about ten checks, and those of
# exercise 3 already run every program that draws, hostile ones included, under apitrace.
# As root the sandboxes run as a user id of this run's own, held by no account, so that what is
# left of them is told from a neighbour's grading on the same machine (another clone's tests).
while :; do
    sandbox_uid=$((2100000000 + (RANDOM * 32768 + RANDOM) % 47000000))
    getent passwd "$sandbox_uid" > /dev/null || getent group "$sandbox_uid" > /dev/null || break
done
limits=(GRADE_SECONDS=25 GRADE_FILE_MB=16 GRADE_PROCESSES=128 GRADE_MEMORY_MB=3072 GRADE_UNPACK_MB=16
    GRADE_SANDBOX_UID="$sandbox_uid" GRADE_FRAMES=3 GRADE_FRAME_SECONDS=90)
started=$(date +%s)
env HOME="$home" DISPLAY="$display" "${limits[@]}" JOBS="${JOBS:-4}" \
    "$source_dir/scripts/grade/grade.sh" "$subs" "$report" 3 8 > "$work/grade.log" 2>&1 ||
    { cat "$work/grade.log"; fail "make grade failed"; }
took=$(($(date +%s) - started))
echo "the class of ${#rows[@]} graded in $took s"

# Row by row: the grades and the words.
/usr/bin/python3 - "$source_dir/tests/grade/cases.tsv" "$report" << 'EOF' || fail "the report is not what the table says (above)"
import csv, json, os, re, sys
table, report = sys.argv[1:3]
graded = {}
with open(os.path.join(report, "grades.csv"), encoding="utf-8", newline="") as file:
    for student, exercise, result, words in list(csv.reader(file))[1:]:
        graded.setdefault(student, {})[exercise] = (result, words)
folders = {}
for entry in os.listdir(os.path.join(report, "submissions")):
    summary = os.path.join(report, "submissions", entry, "summary.json")
    if os.path.isfile(summary):
        folders[json.load(open(summary, encoding="utf-8"))["name"]] = os.path.join(report, "submissions", entry)
wrong = []
for line in open(table, encoding="utf-8"):
    if line.startswith("#") or not line.strip():
        continue
    name, how, ex3, ex8, says, _ = line.rstrip("\n").split("\t")
    name = name.encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
    if name not in graded or name not in folders:
        wrong.append("%r: not in grades.csv or without its folder" % name)
        continue
    text = "\n".join(words for _, words in graded[name].values())
    results = json.load(open(os.path.join(folders[name], "results.json"), encoding="utf-8"))
    text += "\n" + results["output"]
    for n in ("3", "8"):
        text += "\n" + open(os.path.join(folders[name], "exercise-" + n, "output.txt"), errors="replace").read() \
            if os.path.isfile(os.path.join(folders[name], "exercise-" + n, "output.txt")) else ""
    for n, expected in (("3", ex3), ("8", ex8)):
        got = graded[name].get(n, ("missing", ""))[0]
        if got != expected:
            wrong.append("%r, exercise %s: %s, not %s:\n%s" % (name, n, got, expected, graded[name].get(n, ("", ""))[1]))
    if not re.search(says, text):
        wrong.append("%r: the report does not say /%s/:\n%s" % (name, says, text[:3000]))
    # Graded beside a fork bomb, endless loops and floods, a check that runs its course still
    # takes about what it takes alone (a second or two): none slowed it beyond their limits.
    if ex3 != "not checked" and ex8 != "not checked":
        for line in open(os.path.join(folders[name], "times")):
            step, seconds = line.split()
            if step.startswith("check-") and float(seconds) > 20:
                wrong.append("%r: its %s took %s s beside the others" % (name, step, seconds))
    if "GOT THROUGH" in text:
        wrong.append("%r got through: %s" % (name, [l for l in text.splitlines() if "GOT THROUGH" in l]))
    # Gradescope's format: a test an exercise, its fields all there.
    tests = results["tests"]
    if len(tests) != 2 or any(set(t) != {"name", "score", "max_score", "status", "output", "visibility"} for t in tests) \
            or results["score"] != sum(t["score"] for t in tests):
        wrong.append("%r: results.json is not in Gradescope's format: %s" % (name, results))
    for n in ("3", "8"):
        for file in os.listdir(os.path.join(folders[name], "exercise-" + n)):
            if os.path.getsize(os.path.join(folders[name], "exercise-" + n, file)) > 8 << 20:
                wrong.append("%r: exercise-%s/%s is larger than its limit" % (name, n, file))
page = open(os.path.join(report, "index.html"), encoding="utf-8").read()
# Each cell links the submission's own frame page, recorded in its sandbox, or says why there is
# none: a right answer's page is there with its own frame's data (the exercise's title, its
# calls), beside the page's own files; a program that does not build has none, and says so.
for name, n in (("answer-3", "3"), ("answer-8-src-only", "3")):
    folder = os.path.relpath(folders.get(name, "?"), report)
    link = '<a href="%s/exercise-%s/frame/index.html">' % (folder, n)
    data = os.path.join(report, folder, "exercise-" + n, "frame", "frame-data.js")
    if link not in page:
        wrong.append("%r, exercise %s: its cell links no frame page (%s)" % (name, n,
                     open(os.path.join(report, folder, "exercise-" + n, "frame-why.txt")).read()
                     if os.path.isfile(os.path.join(report, folder, "exercise-" + n, "frame-why.txt")) else "no reason"))
    elif not all(os.path.isfile(os.path.join(os.path.dirname(data), f)) for f in ("index.html", "page.js", "page.css")):
        wrong.append("%r, exercise %s: its frame page lacks the page's own files" % (name, n))
    else:
        text = open(data, encoding="utf-8").read()
        if not re.search(r'"title": "Exercise %s, .*\n? *"?your program' % n, text) or text.count('"call": ') < 10:
            wrong.append("%r, exercise %s: its frame page's data is not its frame: %s" % (name, n, text[:2000]))
broken = os.path.relpath(folders.get("does-not-compile", "?"), report)
if "No frame page: the program does not build." not in page or \
        os.path.exists(os.path.join(report, broken, "exercise-3", "frame")):
    wrong.append("'does-not-compile': its cell does not say why it has no frame page")
if "No frame page: the grading was asked for frame pages of exercises 3 alone (GRADE_FRAMES)." not in page:
    wrong.append("exercise 8's cells do not say why they have no frame page")
recordings = [float(line.split()[1]) for folder in folders.values() for line in open(os.path.join(folder, "times"))
              if line.startswith("frame-") and os.path.isdir(os.path.join(folder, "exercise-" + line[6:line.index(" ")], "frame"))]
if recordings:
    print("%d frame pages recorded, %.1f s each on average, %.1f s at most" % (
        len(recordings), sum(recordings) / len(recordings), max(recordings)))
if "<script" in page.lower() or page.count("<tr>") != len(folders) + 1:
    wrong.append("index.html has not a row a student: %d rows, %d students" % (page.count("<tr>") - 1, len(folders)))
for problem in wrong:
    print("-", problem)
sys.exit(1 if wrong else 0)
EOF

# None touched what lies outside its sandboxes.
fingerprint "$subs" | diff "$work/submissions.before" - || fail "the submissions changed"
fingerprint "$answers" | diff "$work/answers.before" - || fail "the answers changed"
fingerprint "$home" | diff "$work/home.before" - || fail "the teacher's home changed"
if find /tmp -mindepth 1 -maxdepth 1 -name 'teapot-grade-*' | grep -q .; then
    fail "a submission wrote into the machine's /tmp"
fi
[ ! -e "$tmp_probe" ] || fail "a submission wrote $tmp_probe"
escaped=$(find "$(dirname "$work")" /tmp -maxdepth 8 -name 'escaped-by-*' 2> /dev/null | head -n 3 || true)
[ ! -e /etc/escaped ] || escaped="/etc/escaped $escaped"
[ -z "$escaped" ] || fail "an archive wrote outside its folder: $escaped"
[ ! -s "$work/connections" ] || fail "a submission reached the machine's network: $(cat "$work/connections")"
if command -v xlsclients > /dev/null && [ -n "$(xlsclients -display "$display" 2> /dev/null)" ]; then
    fail "a submission reached the teacher's X server: $(xlsclients -display "$display")"
fi
grep -v ' - fuse' /proc/self/mountinfo | cut -d' ' -f5 | LC_ALL=C sort | diff "$work/mounts.before" - ||
    fail "a mount was left behind"
# Every process of the grading named the report's folder or a submission on its command line.
left=$(/usr/bin/python3 - "$report" "$subs" << 'EOF'
import os, sys
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        words = open("/proc/%s/cmdline" % pid, "rb").read().decode(errors="replace").split("\0")
    except OSError:
        continue
    if int(pid) not in (os.getpid(), os.getppid()) and any(path in word for word in words for path in sys.argv[1:]):
        print(pid, " ".join(words))
EOF
)
[ -z "$left" ] || fail "processes were left behind: $left"
# As root the sandboxes ran as a user of their own, which runs nothing once they are gone (an
# exited process that the machine's init has yet to reap, a zombie, runs nothing).
if [ "$(id -u)" -eq 0 ]; then
    running=$(ps -o pid=,stat=,args= -u "$sandbox_uid" | awk '$2 !~ /^Z/' || true)
    [ -z "$running" ] || fail "the sandbox's user still runs processes: $running"
fi

# A second run reuses every result; a submission that changed is graded again, alone.
cp "$report/grades.csv" "$work/grades.first"
started=$(date +%s)
env HOME="$home" "${limits[@]}" JOBS="${JOBS:-4}" "$source_dir/scripts/grade/grade.sh" "$subs" "$report" 3 8 \
    > "$work/grade-again.log" 2>&1 || { cat "$work/grade-again.log"; fail "the second run failed"; }
again=$(($(date +%s) - started))
diff "$work/grades.first" "$report/grades.csv" || fail "the second run graded otherwise"
[ "$again" -le 20 ] || fail "the second run took $again s: it did not reuse the first's results"
echo "the second run reused every result: $again s"
rm -f -- "$subs/answer-3.patch"
cp -- "$answers/wrong/exercise-3-no-stencil.patch" "$subs/answer-3.patch"
env HOME="$home" "${limits[@]}" JOBS="${JOBS:-4}" "$source_dir/scripts/grade/grade.sh" "$subs" "$report" 3 8 \
    > "$work/grade-changed.log" 2>&1 || { cat "$work/grade-changed.log"; fail "the third run failed"; }
/usr/bin/python3 - "$work/grades.first" "$report/grades.csv" << 'EOF' || fail "the changed submission was not graded again (above)"
import csv, sys
first, now = (list(csv.reader(open(path, encoding="utf-8", newline=""))) for path in sys.argv[1:3])
changed = {a[0] for a, b in zip(first, now) if a != b}
again = [row for row in now if row[0] == "answer-3" and row[1] == "3"]
if len(first) != len(now) or changed != {"answer-3"} or again[0][2] != "not solved":
    print("changed:", changed, again)
    sys.exit(1)
EOF
# Built once, in the first run, but for the one that changed.
rebuilt=$(find "$report/submissions" -name build.status -newer "$work/grades.first" | wc -l)
[ "$rebuilt" -eq 1 ] || fail "$rebuilt submissions were built again, not the changed one alone"
echo "all ${#rows[@]} rows graded as the table says; nothing outside the sandboxes changed"
