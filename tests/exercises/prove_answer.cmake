# SPDX-License-Identifier: MIT
# One answer proven: applied to a scratch copy of the sources and built with warnings as errors
# (its target in the build folder), then checked by the exercise's own checker. A reference
# answer (EXPECT solved) must be solved, its frame its expected picture; a wrong answer, or one
# that reaches the picture without the stencil (EXPECT rejected), must not be, and the check
# must say what is wrong in words that match KIND, without giving the answer away. Whether the
# patch no longer applies, no longer builds, or no longer passes is said apart, first.
#   cmake -DNUMBER=k -DBUILD_DIR=... -DTARGET=... -DCHECKER=... -DBINARY=... -DOUT=... -DEXPECT=solved|rejected
#         [-DKIND=regex] -DSTAMPS=... -P prove_answer.cmake
# The answer was applied with patch by ExerciseProgramsBuilt's build, which needs it.
include("${CMAKE_CURRENT_LIST_DIR}/../support/required_tool.cmake")
teapot_require_tool(PATCH_COMMAND patch patch)
include("${CMAKE_CURRENT_LIST_DIR}/answer_built.cmake")
teapot_answer_built("${BUILD_DIR}" "${STAMPS}" "${TARGET}")
set(failed "${answer_build_failed}")
set(printed "${answer_build_output}")
if(failed AND printed MATCHES "no longer applies")
  message(FATAL_ERROR "NO LONGER APPLIES: ${TARGET}'s patch for exercise ${NUMBER} no longer applies to the "
                      "sources (the lines around its change are not what they were):\n${printed}")
elseif(failed)
  message(FATAL_ERROR "NO LONGER BUILDS: ${TARGET}, an answer to exercise ${NUMBER}, applies but does not "
                      "build:\n${printed}")
endif()
execute_process(COMMAND "${CHECKER}" ${NUMBER} "${BINARY}" "${OUT}" --answer
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
message("${printed}")
if(printed MATCHES "could not check it")
  message(FATAL_ERROR "The check of exercise ${NUMBER} could not run on ${TARGET} (above).")
elseif(EXPECT STREQUAL "solved")
  if(failed)
    message(FATAL_ERROR "NO LONGER PASSES: the reference answer of exercise ${NUMBER} does not pass its own check "
                        "(above).")
  endif()
elseif(EXPECT STREQUAL "rejected")
  if(NOT failed OR NOT printed MATCHES "NOT SOLVED YET:")
    message(FATAL_ERROR "${TARGET} is no answer to exercise ${NUMBER}, but its check took it (above).")
  endif()
  if(NOT printed MATCHES "${KIND}")
    message(FATAL_ERROR "The check of exercise ${NUMBER} rejected ${TARGET}, but did not say what is wrong as it "
                        "should: no \"${KIND}\" in what it printed (above).")
  endif()
  # No message names what to write.
  if(printed MATCHES "GLUT_STENCIL|GL_INVERT|GL_NOTEQUAL|glStencil|glColorMask|glDepthMask|glClear")
    message(FATAL_ERROR "The check of exercise ${NUMBER} gives the answer away: it names the call or value to use "
                        "(above).")
  endif()
else()
  message(FATAL_ERROR "EXPECT is solved or rejected, not '${EXPECT}'")
endif()
