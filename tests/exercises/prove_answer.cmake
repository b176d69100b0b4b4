# SPDX-License-Identifier: MIT
# One reference answer proven: applied to a scratch copy of the sources and built with warnings
# as errors (its target in the build folder), then checked by the exercise's own checker, which
# must say it is solved and that the frame is its expected picture.
#   cmake -DNUMBER=k -DBUILD_DIR=... -DTARGET=... -DCHECKER=... -DBINARY=... -DOUT=... -P prove_answer.cmake
# The answer is applied with patch, which the build runs.
include("${CMAKE_CURRENT_LIST_DIR}/../support/required_tool.cmake")
teapot_require_tool(PATCH_COMMAND patch patch)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(failed)
  message(FATAL_ERROR "The reference answer of exercise ${NUMBER} does not build:\n${printed}")
endif()
execute_process(COMMAND "${CHECKER}" ${NUMBER} "${BINARY}" "${OUT}" --answer
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
message("${printed}")
if(failed)
  message(FATAL_ERROR "The reference answer of exercise ${NUMBER} does not pass its own check (above).")
endif()
