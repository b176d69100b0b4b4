# SPDX-License-Identifier: MIT
# Whether an answer's program built, as ExerciseProgramsBuilt left it in STAMPS before the tests
# began (build_answers.cmake): a test never builds it itself, so no two tests build one target.
# Sets answer_build_failed and, when it failed, answer_build_output (that build's own output).
# An answer that run did not reach (its fixture left out, as ctest -FS does) is an error.
function(teapot_answer_built build_dir stamps target)
  if(EXISTS "${stamps}/${target}.failed")
    file(READ "${stamps}/${target}.failed" printed)
    set(answer_build_failed 1 PARENT_SCOPE)
    set(answer_build_output "${printed}" PARENT_SCOPE)
  elseif(EXISTS "${stamps}/${target}")
    set(answer_build_failed 0 PARENT_SCOPE)
    set(answer_build_output "" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${target} was not built: ExerciseProgramsBuilt builds every answer's program before their "
                        "tests, and has not run in this build folder (ctest -L exercises runs it with them; or build "
                        "it by hand: cmake --build ${build_dir} --target ${target})")
  endif()
endfunction()
