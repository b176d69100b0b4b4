# SPDX-License-Identifier: MIT
# One reference answer's frame page checked: the answer built (its target in the build folder),
# one frame of it recorded at the exercise's pose, and its page's data compared with the one in
# docs/exercises/answers/frames/ (teapot_frame_page --check says how).
#   cmake -DNUMBER=k -DBUILD_DIR=... -DTARGET=... -DTOOL=... -DBINARY=... -DSOURCES=... -DDATA=... -DOUT=...
#         -DSTAMPS=... -P check_answer_page.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../support/required_tool.cmake")
teapot_require_tool(PATCH_COMMAND patch patch)
teapot_require_tool(APITRACE_COMMAND apitrace apitrace)
teapot_require_tool(GLRETRACE_COMMAND glretrace apitrace)
include("${CMAKE_CURRENT_LIST_DIR}/answer_built.cmake")
teapot_answer_built("${BUILD_DIR}" "${STAMPS}" "${TARGET}")
set(failed "${answer_build_failed}")
set(printed "${answer_build_output}")
if(failed)
  message(FATAL_ERROR "${TARGET}, the reference answer of exercise ${NUMBER}, does not build:\n${printed}")
endif()
execute_process(COMMAND "${TOOL}" ${NUMBER} "${BINARY}" "${SOURCES}" "${DATA}" "${OUT}" --check
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
message("${printed}")
if(failed)
  message(FATAL_ERROR "The frame page of exercise ${NUMBER}'s answer is not what the answer draws (above).")
endif()
