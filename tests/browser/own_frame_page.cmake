# SPDX-License-Identifier: MIT
# A student's own frame page, as make frame writes it, from a wrong answer: the program built (its
# target in the build folder), one frame of it recorded at the exercise's pose by teapot_frame_page
# --yours, and the page it wrote opened in Chromium by the browser suite's test of an own page.
#   cmake -DNUMBER=k -DBUILD_DIR=... -DTARGET=... -DTOOL=... -DBINARY=... -DSOURCES=... -DOUT=... -DSTAMPS=...
#         -DNODE=... -DSUITE=... -DPAGE=... -DMODULES=... -DCHROMIUM=... -P own_frame_page.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../support/required_tool.cmake")
teapot_require_tool(APITRACE_COMMAND apitrace apitrace)
teapot_require_tool(GLRETRACE_COMMAND glretrace apitrace)
include("${CMAKE_CURRENT_LIST_DIR}/../exercises/answer_built.cmake")
teapot_answer_built("${BUILD_DIR}" "${STAMPS}" "${TARGET}")
if(answer_build_failed)
  message(FATAL_ERROR "${TARGET}, a wrong answer of exercise ${NUMBER}, does not build:\n${answer_build_output}")
endif()
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${TOOL}" ${NUMBER} "${BINARY}" "${SOURCES}" "${OUT}/frame/frame-data.js" "${OUT}/work" --yours
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
message("${printed}")
if(failed)
  message(FATAL_ERROR "teapot_frame_page --yours wrote no page of ${TARGET}'s frame (above).")
endif()
if(NOT printed MATCHES "file://[^\n]*/frame/index.html")
  message(FATAL_ERROR "teapot_frame_page --yours did not say where the page is to be opened.")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TEAPOT_OWN_PAGE=${OUT}/frame/index.html"
                        "${NODE}" "--test-name-pattern=own page" "${SUITE}" "${PAGE}" "${MODULES}" "${CHROMIUM}" "${OUT}/shots"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
message("${printed}")
if(failed)
  message(FATAL_ERROR "The browser suite failed on the page of ${TARGET}'s own frame (above).")
endif()
if(NOT printed MATCHES "SKIPPED: " AND NOT printed MATCHES "\nok [0-9]+ - a student's own page[^\n]*\n")
  message(FATAL_ERROR "The browser suite ran no test of the own page (above).")
endif()
