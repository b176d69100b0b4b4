# SPDX-License-Identifier: MIT
# A reference answer applied to a scratch copy of the sources it changes, in the build folder:
# the tracked sources stay as they are.
#   cmake -DNUMBER=k -DSOURCE_DIR=... -DPATCH=... -DOUT=... -P apply_answer.cmake
file(REMOVE_RECURSE "${OUT}")
file(STRINGS "${PATCH}" touched REGEX "^\\+\\+\\+ b/")
if(NOT touched)
  message(FATAL_ERROR "${PATCH} changes no file")
endif()
foreach(line IN LISTS touched)
  string(REGEX REPLACE "^\\+\\+\\+ b/" "" file "${line}")
  configure_file("${SOURCE_DIR}/${file}" "${OUT}/${file}" COPYONLY)
endforeach()
find_program(PATCH_COMMAND patch)
if(NOT PATCH_COMMAND)
  message(FATAL_ERROR "patch is missing (scripts/setup.sh test installs it)")
endif()
# No fuzz: the answer must apply to the sources as they are, as git apply would take it.
execute_process(COMMAND "${PATCH_COMMAND}" -p1 --fuzz=0 --batch --forward --no-backup-if-mismatch -d "${OUT}" -i "${PATCH}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(failed)
  message(FATAL_ERROR "The reference answer of exercise ${NUMBER} (${PATCH}) no longer applies to the current "
                      "sources:\n${printed}Mend the patch against the sources (apply it by hand in a scratch copy, "
                      "fix it, git diff), and run make exercise-pictures.")
endif()
