# SPDX-License-Identifier: MIT
# The lesson's diagrams are well-formed SVG, which a browser and the repository's web page show;
# xmllint (libxml2-utils) judges them.
#   cmake -DSOURCE_DIR=... -P diagrams.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../support/required_tool.cmake")
teapot_require_tool(XMLLINT xmllint libxml2-utils)
file(GLOB diagrams "${SOURCE_DIR}/docs/images/*.svg")
if(NOT diagrams)
  message(FATAL_ERROR "no diagram found in ${SOURCE_DIR}/docs/images")
endif()
foreach(diagram IN LISTS diagrams)
  execute_process(COMMAND "${XMLLINT}" --noout "${diagram}" RESULT_VARIABLE failed ERROR_VARIABLE printed)
  if(failed)
    message(FATAL_ERROR "${diagram} is not well-formed XML:\n${printed}")
  endif()
  file(READ "${diagram}" text)
  if(NOT text MATCHES "<svg xmlns=\"http://www.w3.org/2000/svg\"" OR NOT text MATCHES "<title>")
    message(FATAL_ERROR "${diagram} should be an SVG document with a title (what a screen reader says of it)")
  endif()
  message(STATUS "${diagram}: well-formed SVG")
endforeach()
