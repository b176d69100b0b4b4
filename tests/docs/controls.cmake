# SPDX-License-Identifier: MIT
# The controls are described in six places, for six kinds of reader: the README, the manual
# page, the Windows README.txt, the AppStream description a software centre shows, and the
# opening comments of src/app/main.cpp (all of them) and of keyboard.cpp and mouse.cpp (theirs).
# Each must name every control it owns and what it does, so that none is left out of one of them
# when a control is added or changed (CONTRIBUTING.md says so).
#   cmake -DSOURCE_DIR=... -P controls.cmake

# A control, as the words any description of it uses: its input, then what it does. Each entry
# is a regular expression that the description must match, case aside.
# (CMake's expressions have no word boundary: the d key is a d with no letter on either side.)
set(dKey "(^|[^a-z])d([^a-z]|$)")
set(keys "ESC|Escape:quit" "SPACE|space:stencil" "${dKey}:wireframe:point")
set(drags "left:turn" "right:nearer:farther")

# The text of a place from the line matching BEGIN to the next line matching END.
function(section file begin end variable)
  file(STRINGS "${SOURCE_DIR}/${file}" lines)
  set(inside FALSE)
  set(text "")
  foreach(line IN LISTS lines)
    if(inside AND line MATCHES "${end}")
      break()
    endif()
    if(line MATCHES "${begin}")
      set(inside TRUE)
    endif()
    if(inside)
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  if(text STREQUAL "")
    message(FATAL_ERROR "${file} has no part from '${begin}' to '${end}' to read the controls from")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

set(faults "")
# Adds to faults a line for every control of ARGN that TEXT does not describe.
function(expect_controls place text)
  string(TOLOWER "${text}" lower)
  set(found "${faults}")
  foreach(control IN LISTS ARGN)
    string(REPLACE ":" ";" words "${control}")
    foreach(word IN LISTS words)
      string(TOLOWER "${word}" word)
      if(NOT lower MATCHES "${word}")
        list(GET words 0 input)
        string(REPLACE "${dKey}" "d" input "${input}")
        string(APPEND found "${place} does not describe the control '${input}' (no '${word}' in it)\n")
        break()
      endif()
    endforeach()
  endforeach()
  set(faults "${found}" PARENT_SCOPE)
endfunction()

section(README.md "^## Controls" "^## " readme)
expect_controls("README.md, Controls" "${readme}" ${keys} ${drags})
section(packaging/teapot-stencil.1.in "^\\.SH CONTROLS" "^\\.SH OPTIONS" manual)
expect_controls("the manual page, CONTROLS" "${manual}" ${keys} ${drags})
section(packaging/windows/README.txt "^Controls" "^The two blue lines" windows)
expect_controls("the Windows README.txt, Controls" "${windows}" ${keys} ${drags})
section(packaging/org.teapot_stencil.teapot_stencil.metainfo.xml.in "<description>" "</description>" appstream)
expect_controls("the AppStream description" "${appstream}" ${keys} ${drags})
section(src/app/main.cpp "^// teapot-stencil" "^#include" main)
expect_controls("src/app/main.cpp's opening comment" "${main}" ${keys} ${drags})
section(src/app/keyboard.cpp "^// Keyboard" "^#include" keyboard)
expect_controls("src/app/keyboard.cpp's opening comment" "${keyboard}" "ESC:quit" "SPACE:stencil" "${dKey}")
section(src/app/mouse.cpp "^// Mouse" "^#include" mouse)
expect_controls("src/app/mouse.cpp's opening comment" "${mouse}" ${drags})
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "${faults}Every control is described in all six places (CONTRIBUTING.md, \"A new control\").")
endif()
message(STATUS "The README, the manual page, the Windows README, the AppStream description and the sources' "
               "opening comments describe every control")
