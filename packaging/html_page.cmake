# SPDX-License-Identifier: MIT
# One page of the documentation as HTML, for an install whose documents are read in a browser
# (a Debian package's, where dh_compress would leave Markdown pages compressed and their links
# broken): the Markdown, its links already rewritten for the install (docs.cmake), made into HTML
# by cmark-gfm with GitHub's tables, its links to the other pages pointed at their HTML, its
# headings given the anchors GitHub gives them, in a page of its own.
#   cmake -DCMARK=... -DMARKDOWN=... -DHTML=... -P html_page.cmake
cmake_minimum_required(VERSION 3.18)
file(READ "${MARKDOWN}" text)
# The other pages, by their HTML names; a link to a section keeps its anchor.
string(REGEX REPLACE "\\]\\(([^)#:]*)\\.md#" "](\\1.html#" text "${text}")
string(REGEX REPLACE "\\]\\(([^)#:]*)\\.md\\)" "](\\1.html)" text "${text}")
file(WRITE "${HTML}.md" "${text}")
execute_process(COMMAND "${CMARK}" --extension table --extension autolink --extension strikethrough --unsafe
                        "${HTML}.md"
                RESULT_VARIABLE failed OUTPUT_VARIABLE body ERROR_VARIABLE printed)
file(REMOVE "${HTML}.md")
if(failed)
  message(FATAL_ERROR "cmark-gfm could not read ${MARKDOWN}:\n${printed}")
endif()

# Each heading gets the anchor GitHub gives it: its text in lower case, without what is neither
# a letter, a digit, a space, a hyphen nor an underscore, its spaces made hyphens; a second
# heading of the same text gets -1, a third -2.
set(done "")
set(slugs "")
set(title "")
while(body MATCHES "<h([1-6])>([^<]*(<[^/h][^>]*>[^<]*</[^>]*>[^<]*)*)</h[1-6]>")
  set(heading "${CMAKE_MATCH_0}")
  set(level "${CMAKE_MATCH_1}")
  set(inner "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "<[^>]*>" "" plain "${inner}")
  string(REPLACE "&amp;" "&" plain "${plain}")
  string(REGEX REPLACE "&[a-z]+;" "" plain "${plain}")
  if(title STREQUAL "")
    set(title "${plain}")
  endif()
  string(TOLOWER "${plain}" slug)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
  string(REPLACE " " "-" slug "${slug}")
  set(unique "${slug}")
  set(count 0)
  while(unique IN_LIST slugs)
    math(EXPR count "${count} + 1")
    set(unique "${slug}-${count}")
  endwhile()
  list(APPEND slugs "${unique}")
  string(FIND "${body}" "${heading}" at)
  string(LENGTH "${heading}" length)
  string(SUBSTRING "${body}" 0 ${at} before)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${body}" ${after} -1 body)
  string(APPEND done "${before}<h${level} id=\"${unique}\">${inner}</h${level}>")
endwhile()
string(APPEND done "${body}")
string(REPLACE "&" "&amp;" title "${title}")
string(REPLACE "<" "&lt;" title "${title}")

file(WRITE "${HTML}" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { font-family: sans-serif; line-height: 1.5; max-width: 60em; margin: 1em auto; padding: 0 1em; color: #1a1a1a; }
img { max-width: 100%; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; vertical-align: top; text-align: left; }
code, pre { font-family: monospace; background: #f2f2f2; }
pre { padding: 0.5em; overflow-x: auto; }
</style>
</head>
<body>
<main>
${done}</main>
</body>
</html>
")
