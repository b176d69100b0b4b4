# SPDX-License-Identifier: MIT
# The exercises' answers and wrong answers built at once, before their tests run side by side:
# each target that builds gets a stamp in STAMPS, so that its tests need not build it again. One
# that does not build gets none, and its own test builds it, to say whether its patch no longer
# applies or no longer builds. The run itself never fails: the tests say what is wrong.
#   cmake -DBUILD_DIR=... -DSTAMPS=... -DTARGETS=a;b;c -DALL=target_of_them_all -P build_answers.cmake
file(REMOVE_RECURSE "${STAMPS}")
file(MAKE_DIRECTORY "${STAMPS}")
cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
if(NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(processors "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" -j ${processors} --target ${ALL}
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
set(built "")
foreach(target IN LISTS TARGETS)
  if(failed)
    # One at a time, to find which.
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target ${target}
                    RESULT_VARIABLE one OUTPUT_QUIET ERROR_QUIET)
    if(one)
      message("${target} does not build; its test says why")
      continue()
    endif()
  endif()
  file(WRITE "${STAMPS}/${target}" "")
  list(APPEND built ${target})
endforeach()
list(LENGTH built count)
message("${count} of the exercises' answer programs built")
