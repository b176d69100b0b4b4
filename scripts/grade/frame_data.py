# SPDX-License-Identifier: MIT
# A submission's frame page, put together outside the sandbox from the data the recorder wrote
# in it: the data is taken only if it has the form tests/lesson/frame_page.cpp gives it (comment
# lines, then `window.teapotFrame = {...};` of strings, numbers and base64 pictures, nothing a
# browser would run), names the exercise and holds rows; the page's own files come from the
# class's tree, their links to the lesson and to the index of frames made relative, so that the
# report's folder opens from the disk wherever it lies.
#   frame_data.py EXERCISE DATA.js PRISTINE PAGE_FOLDER
# Prints why, and exits 1, when the data is refused.
import os
import re
import sys

# The data's tokens: what the recorder writes and nothing else. A string holds no raw "<" or
# control character and only the escapes jsString makes; a picture is a data: URI of base64 over
# lines, without "$", "\" or "`" inside.
TOKEN = re.compile(r"""
    (?P<space>[ \n]+)
  | (?P<string>"(?:[^"\\<\x00-\x1f]|\\["\\]|\\u[0-9a-f]{4})*")
  | (?P<picture>`data:image/png;base64,[A-Za-z0-9+/=\n]*`)
  | (?P<number>-?[0-9]+(?:\.[0-9]+)?(?:e[-+]?[0-9]+)?)
  | (?P<word>true|false|null)
  | (?P<mark>[{}\[\]:,+])
""", re.VERBOSE)
OPENING = "window.teapotFrame = {"
CLOSING = "};\n"


def refused(why):
    print("its frame data was refused: " + why)
    sys.exit(1)


def checked(text, exercise):
    lines = text.split("\n")
    start = 0
    while start < len(lines) and lines[start].startswith("// "):
        start += 1
    if start == len(lines) or lines[start] != OPENING:
        refused("it does not begin as the recorder's data does")
    for line in lines[:start]:
        if re.search(r"[^ -~]", line):
            refused("a comment line holds a character the recorder does not write")
    body = "\n".join(lines[start:])[len(OPENING) - 1:]
    if not body.endswith(CLOSING):
        refused("it does not end as the recorder's data does")
    body = body[:-len(CLOSING) + 1]
    at, depth = 0, 0
    while at < len(body):
        match = TOKEN.match(body, at)
        if not match:
            refused("it holds %r, which the recorder does not write" % body[at:at + 40])
        if match.lastgroup == "mark" and match.group() in "{[":
            depth += 1
        elif match.lastgroup == "mark" and match.group() in "}]":
            depth -= 1
            if depth < 0:
                refused("its brackets do not match")
        at = match.end()
    if depth != 0:
        refused("its brackets do not match")
    title = re.search(r'^  "title": "Exercise ([0-9]+),', body, re.MULTILINE)
    if not title or int(title.group(1)) != exercise:
        refused("its title does not name exercise %d" % exercise)
    if not re.search(r'^  "rows": \[\n +\{', body, re.MULTILINE):
        refused("it holds no calls")


def main():
    exercise, data, pristine, page = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    try:
        with open(data, "rb") as file:
            raw = file.read(16 << 20)
    except OSError:
        refused("the recorder wrote none")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        refused("it is not UTF-8 text")
    checked(text, exercise)
    os.makedirs(page)
    docs = os.path.join(pristine, "docs")
    links = {'href="../stencil.md"': os.path.join(docs, "stencil.md"),
             'href="frames.html"': os.path.join(docs, "frame", "frames.html")}
    for name in ("index.html", "page.js", "page.css"):
        with open(os.path.join(docs, "frame", name), encoding="utf-8") as file:
            own = file.read()
        for link, target in links.items():
            own = own.replace(link, 'href="%s"' % os.path.relpath(target, page))
        with open(os.path.join(page, name), "w", encoding="utf-8") as file:
            file.write(own)
    with open(os.path.join(page, "frame-data.js"), "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
