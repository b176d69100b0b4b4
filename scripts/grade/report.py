# SPDX-License-Identifier: MIT
# The grading's reports, from what scripts/grade/check-one.sh left of each submission:
#   report.py results OUT EXERCISE...       OUT/results.json, in Gradescope's format: one test an
#                                           exercise, its check's words as its output
#   report.py class GRADE EXERCISE...       GRADE/grades.csv (a row a submission and exercise)
#                                           and GRADE/index.html (a row a student, a column an
#                                           exercise), over GRADE/submissions/*
# Everything a submission put there (its name, what its program printed) is text to show, never
# markup: it is escaped on the page and quoted in the table.
import csv
import html
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def titles():
    """The exercises' titles, from the headings of docs/exercises.md."""
    found = {}
    try:
        with open(os.path.join(HERE, "..", "..", "docs", "exercises.md"), encoding="utf-8") as file:
            for line in file:
                match = re.match(r"## (\d+)\. (.+)", line)
                if match:
                    found[int(match.group(1))] = match.group(2).strip()
    except OSError:
        pass
    return found


def read(path, limit=1 << 20):
    try:
        with open(path, "rb") as file:
            return file.read(limit).decode("utf-8", errors="replace")
    except OSError:
        return ""


def exercise_result(out, n, unpacked):
    """(status, words) of exercise n: status solved, not solved or not checked."""
    folder = os.path.join(out, "exercise-%d" % n)
    status = read(os.path.join(folder, "status")).strip() or "not checked"
    if unpacked.get("refused"):
        return "not checked", "The submission was refused: it holds " + unpacked["refused"] + "."
    build_status = read(os.path.join(out, "build.status")).strip()
    if not unpacked.get("src_found"):
        words = "The submission holds no src/ folder of the handout's tree, so the class's program was graded."
    else:
        words = ""
    if build_status and build_status != "0":
        log = read(os.path.join(out, "build.log")).splitlines()
        reason = "it took longer than its time limit" if build_status == "137" else "status " + build_status
        return "not solved", (words + "\nThe program does not build (" + reason + "); the build's last lines:\n" +
                              "\n".join(log[-40:])).strip()
    checker = read(os.path.join(folder, "checker.txt"))
    # The check names its folder inside the sandbox; what it keeps of it is beside its words.
    lines = [line.replace("is in /grade/check", "is in output.txt and errors.txt beside the check's words")
             for line in checker.splitlines() if not line.startswith("  Side by side, in ")]
    checker_status = read(os.path.join(folder, "checker.status")).strip()
    if status.startswith("not checked"):
        if checker_status == "137":
            lines.append("  The check took longer than its time limit and was ended.")
        elif checker_status not in ("0", "1", "2"):
            lines.append("  The check ended with status %s, before it could say more." % checker_status)
        status = "not checked"
    return status, (words + "\n" + "\n".join(lines)).strip()


def submission(out, exercises):
    with open(os.path.join(out, "unpacked.json"), encoding="utf-8") as file:
        unpacked = json.load(file)
    names = titles()
    results = []
    for n in exercises:
        status, words = exercise_result(out, n, unpacked)
        results.append({"exercise": n, "title": names.get(n, ""), "status": status, "words": words})
    return {"name": read(os.path.join(out, "name")), "unpacked": unpacked, "results": results}


def summary_words(graded):
    unpacked = graded["unpacked"]
    lines = []
    if unpacked.get("refused"):
        lines.append("Refused: it holds " + unpacked["refused"] + ".")
    if unpacked.get("changed"):
        lines.append("Changed in src/ (graded): " + ", ".join(unpacked["changed"]))
    elif not unpacked.get("refused"):
        lines.append("Nothing in src/ differs from the class's tree.")
    if unpacked.get("not_used"):
        lines.append("Changed outside src/ and not used (the class's own files were used instead): " +
                     ", ".join(unpacked["not_used"]))
    return "\n".join(lines)


def write_results(out, exercises):
    graded = submission(out, exercises)
    tests = []
    for result in graded["results"]:
        solved = result["status"] == "solved"
        tests.append({
            "name": "Exercise %d, %s" % (result["exercise"], result["title"]) if result["title"]
            else "Exercise %d" % result["exercise"],
            "score": 1 if solved else 0,
            "max_score": 1,
            "status": "passed" if solved else "failed",
            "output": result["status"].upper() + ".\n" + result["words"],
            "visibility": "visible",
        })
    results = {"score": sum(test["score"] for test in tests), "output": summary_words(graded), "tests": tests}
    with open(os.path.join(out, "results.json"), "w", encoding="utf-8") as file:
        json.dump(results, file, indent=1)
    with open(os.path.join(out, "summary.json"), "w", encoding="utf-8") as file:
        json.dump(graded, file, indent=1)


def cell(text):
    """A spreadsheet takes a cell that begins with = + - or @ for a formula: a student's name
    that does is given a leading apostrophe, which shows it as the text it is."""
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


def write_class(grade, exercises):
    folder = os.path.join(grade, "submissions")
    graded = []
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry, "summary.json")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as file:
                one = json.load(file)
            one["folder"] = entry
            graded.append(one)
    graded.sort(key=lambda one: (one["name"].lower(), one["folder"]))
    with open(os.path.join(grade, "grades.csv"), "w", encoding="utf-8", newline="") as file:
        table = csv.writer(file)
        table.writerow(["student", "exercise", "result", "messages"])
        for one in graded:
            by_number = {result["exercise"]: result for result in one["results"]}
            for n in exercises:
                result = by_number.get(n, {"status": "not checked", "words": ""})
                table.writerow([cell(one["name"]), n, result["status"], result["words"]])
    names = titles()
    rows = []
    for one in graded:
        by_number = {result["exercise"]: result for result in one["results"]}
        cells = []
        for n in exercises:
            result = by_number.get(n, {"status": "not checked", "words": ""})
            picture = "submissions/%s/exercise-%d/side-by-side.png" % (one["folder"], n)
            image = ""
            if os.path.isfile(os.path.join(grade, picture)):
                image = '<a href="%s"><img src="%s" alt="the frame seen beside the expected one"></a>' % (
                    html.escape(picture), html.escape(picture))
            # The submission's own frame page, or why there is none.
            frame = "submissions/%s/exercise-%d/frame/index.html" % (one["folder"], n)
            if os.path.isfile(os.path.join(grade, frame)):
                image += '<p class="frame"><a href="%s">its own frame, call by call</a></p>' % html.escape(frame)
            else:
                why = read(os.path.join(grade, "submissions", one["folder"], "exercise-%d" % n, "frame-why.txt"),
                           4096).strip() or "it is not recorded yet"
                image += '<p class="frame">No frame page: %s.</p>' % html.escape(why.rstrip("."))
            kind = result["status"].replace(" ", "-")
            cells.append('<td class="%s"><b>%s</b><details><summary>messages</summary><pre>%s</pre></details>%s</td>' % (
                kind, html.escape(result["status"]), html.escape(result["words"]), image))
        rows.append("<tr><th>%s<pre class=\"changes\">%s</pre></th>%s</tr>" % (
            html.escape(one["name"]), html.escape(summary_words(one)), "".join(cells)))
    heads = "".join("<th>%d. %s</th>" % (n, html.escape(names.get(n, ""))) for n in exercises)
    solved = sum(1 for one in graded for result in one["results"] if result["status"] == "solved")
    page = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>teapot-stencil: the class's grades</title>
<style>
body { font-family: sans-serif; margin: 1em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.4em; vertical-align: top; text-align: left; }
td.solved b { color: #070; } td.not-solved b { color: #a00; } td.not-checked b { color: #a60; }
img { width: 320px; display: block; margin-top: 0.3em; }
pre { white-space: pre-wrap; max-width: 40em; font-size: 85%%; }
pre.changes { font-weight: normal; max-width: 20em; }
p.frame { margin: 0.3em 0 0; font-size: 85%%; max-width: 28em; }
</style></head><body>
<h1>The class's grades</h1>
<p>%d submissions, exercises %s: %d solved of %d. Each picture shows the frame the check saw, the
expected one and where it is wrong, and each link the submission's own frame at the exercise's
pose, to step through call by call; grades.csv holds the grades in a table.</p>
<table><tr><th>student</th>%s</tr>
%s
</table></body></html>
""" % (len(graded), ", ".join(str(n) for n in exercises), solved, len(graded) * len(exercises), heads, "\n".join(rows))
    with open(os.path.join(grade, "index.html"), "w", encoding="utf-8") as file:
        file.write(page)


def main():
    mode, where = sys.argv[1], sys.argv[2]
    exercises = [int(n) for n in sys.argv[3:]]
    if mode == "results":
        write_results(where, exercises)
    elif mode == "class":
        write_class(where, exercises)
    else:
        sys.exit("usage: report.py results OUT EXERCISE... | report.py class GRADE EXERCISE...")


if __name__ == "__main__":
    main()
