# SPDX-License-Identifier: MIT
# The make targets a user can call are all listed by make help, each on a line of its own with
# what it does, and all in the README's table of targets.
#   cmake -DSOURCE_DIR=... -P make_help.cmake
file(STRINGS "${SOURCE_DIR}/Makefile" rules REGEX "^[a-z][a-z0-9-]*:")
set(targets "")
foreach(rule IN LISTS rules)
  # A target-specific variable ("bench-docs: ARGS =") is no rule of its own.
  if(NOT rule MATCHES "^[a-z0-9-]+: *[A-Z_]+ *[:?+]?=")
    string(REGEX MATCH "^[a-z0-9-]+" target "${rule}")
    list(APPEND targets "${target}")
  endif()
endforeach()
list(REMOVE_DUPLICATES targets)
list(LENGTH targets count)
if(count LESS 10)
  message(FATAL_ERROR "found only ${count} targets in the Makefile: ${targets}")
endif()

find_program(MAKE_COMMAND NAMES make gmake REQUIRED)
# A make of its own, apart from any make that runs the tests (whose jobserver it would look for)
# and from a package build (in which the front end refuses to run at all).
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        --unset=DEB_HOST_ARCH --unset=DEB_BUILD_ARCH "${MAKE_COMMAND}" -s -C "${SOURCE_DIR}" help
                OUTPUT_VARIABLE help ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "make help said on standard error:\n${errors}")
endif()
if(failed)
  message(FATAL_ERROR "make help failed:\n${help}")
endif()
file(READ "${SOURCE_DIR}/README.md" readme)
set(missing "")
foreach(target IN LISTS targets)
  if(NOT help MATCHES "\n  ${target} +[^\n ][^\n]+")
    list(APPEND missing "make help says nothing of '${target}'")
  endif()
  if(NOT readme MATCHES "\n\\| `make ${target}` \\| [^\n]+ \\|")
    list(APPEND missing "the README's table of targets has no row for 'make ${target}'")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n" missing)
  message(FATAL_ERROR "${missing}\nmake help printed:\n${help}")
endif()
message(STATUS "make help and the README list all ${count} targets: ${targets}")
