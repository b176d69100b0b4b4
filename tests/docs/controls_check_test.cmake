# SPDX-License-Identifier: MIT
# The controls' check names every control a place leaves out, not one: a copy of the places
# whose README Controls section has lost two controls must fail, naming both.
#   cmake -DSOURCE_DIR=... -DWORK=... -P controls_check_test.cmake
file(REMOVE_RECURSE "${WORK}")
foreach(file README.md packaging/teapot-stencil.1.in packaging/windows/README.txt
             packaging/org.teapot_stencil.teapot_stencil.metainfo.xml.in src/app/main.cpp src/app/keyboard.cpp
             src/app/mouse.cpp)
  configure_file("${SOURCE_DIR}/${file}" "${WORK}/${file}" COPYONLY)
endforeach()
file(READ "${WORK}/README.md" readme)
string(REGEX REPLACE "\n\\| ESC \\|[^\n]*" "" readme "${readme}")
string(REGEX REPLACE "\n\\| right drag \\|[^\n]*" "" readme "${readme}")
string(REGEX REPLACE "([^a-z])(quit|nearer|farther)" "\\1" readme "${readme}")
file(WRITE "${WORK}/README.md" "${readme}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${WORK}" -P "${CMAKE_CURRENT_LIST_DIR}/controls.cmake"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
file(REMOVE_RECURSE "${WORK}")
if(NOT failed)
  message(FATAL_ERROR "The controls' check passed a README that describes neither ESC nor the right drag")
endif()
foreach(control ESC right)
  if(NOT printed MATCHES "README.md, Controls does not describe the control '${control}")
    message(FATAL_ERROR "The controls' check did not name the missing control '${control}':\n${printed}")
  endif()
endforeach()
