# SPDX-License-Identifier: MIT
# An answer's program, built with the others before the tests began where it builds
# (ExerciseProgramsBuilt leaves a stamp for each in STAMPS), else built here, to say why not:
# sets answer_build_failed and, when it failed, answer_build_output.
function(teapot_answer_built build_dir stamps target)
  set(failed 0)
  set(printed "")
  if(NOT EXISTS "${stamps}/${target}")
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" --target "${target}"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  endif()
  set(answer_build_failed "${failed}" PARENT_SCOPE)
  set(answer_build_output "${printed}" PARENT_SCOPE)
endfunction()
