# SPDX-License-Identifier: MIT
# The exercises' answers and wrong answers built at once, before their tests run side by side: of
# all the tests, this alone builds them. Each target that builds gets a stamp in STAMPS (STAMPS/TARGET);
# one that does not gets its own build's output instead (STAMPS/TARGET.failed), which its tests
# report, saying whether its patch no longer applies or no longer builds. The run itself never
# fails: the tests say what is wrong. The builds run as many compilers as the build around the
# tests allows (build_parallelism.cmake), and what they print is the test's output, compile lines
# included where the build folder shows them (a package build's CMAKE_VERBOSE_MAKEFILE).
#   cmake -DBUILD_DIR=... -DSTAMPS=... -DTARGETS=a;b;c -DALL=target_of_them_all -P build_answers.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../install/build_parallelism.cmake")
teapot_build_parallelism(cores)
file(REMOVE_RECURSE "${STAMPS}")
file(MAKE_DIRECTORY "${STAMPS}")
message("Building the exercises' answer programs: cmake --build -j ${cores}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" -j ${cores} --target ${ALL} RESULT_VARIABLE failed)
set(built "")
foreach(target IN LISTS TARGETS)
  if(failed)
    # One at a time, to find which, each with its own output.
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" -j ${cores} --target ${target}
                    RESULT_VARIABLE one OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
    if(one)
      file(WRITE "${STAMPS}/${target}.failed" "${printed}")
      message("${target} does not build; its tests say why:\n${printed}")
      continue()
    endif()
  endif()
  file(WRITE "${STAMPS}/${target}" "")
  list(APPEND built ${target})
endforeach()
list(LENGTH built count)
list(LENGTH TARGETS all)
message("${count} of the ${all} exercises' programs built")
