# SPDX-License-Identifier: MIT
# The libraries the suite preloads into other programs (the trace shim into the program, the
# marker shim into apitrace too, the Wine shim into Wine) load into any of them: every symbol they
# take from the linker is one a library they name defines, as binding them all when each loads
# would demand. The toolkit's functions they look up when first called, never through the
# linker, since the programs around them lack it. ldd -r binds every reference as the loader
# would with immediate binding and names each it cannot, so the shims need not be linked
# otherwise than the rest of the build (whose -z now is the packager's choice).
#   cmake -DLIBRARIES=a.so;b.so -P preloaded_libraries.cmake
find_program(LDD_COMMAND ldd)
if(NOT LDD_COMMAND)
  message(FATAL_ERROR "ldd is missing (libc-bin)")
endif()
set(failures "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND "${LDD_COMMAND}" -r "${library}" RESULT_VARIABLE failed OUTPUT_VARIABLE printed
                  ERROR_VARIABLE printed)
  if(failed)
    string(APPEND failures "\n  ldd -r ${library} failed:\n${printed}")
    continue()
  endif()
  string(REGEX MATCHALL "undefined symbol: [^\t\n ]+" unbound "${printed}")
  set(bound TRUE)
  foreach(line IN LISTS unbound)
    string(REPLACE "undefined symbol: " "" symbol "${line}")
    # A sanitized build's runtime lives in the executable the library is loaded into (Clang's).
    if(NOT symbol MATCHES "^__(asan|ubsan|lsan|tsan|sanitizer)_")
      string(APPEND failures "\n  ${library} takes ${symbol} from the linker, which none of its libraries defines")
      set(bound FALSE)
    endif()
  endforeach()
  if(bound)
    message("${library}: every symbol it takes from the linker is bound when it loads")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "A preloaded library would not load into a program that lacks what it references; look such "
                      "a function up when first called (dlsym), as the toolkit's are:${failures}")
endif()
