# SPDX-License-Identifier: MIT
# Run by CPack once it has made its packages (CPACK_POST_BUILD_SCRIPTS), so that the same source
# gives the same bytes on any file system and in any time zone:
# - a zip's entries are sorted, their times set to SOURCE_DATE_EPOCH in UTC and their modes to
#   0644 or 0755, by strip-nondeterminism, the Debian tool made for it;
# - a Debian package is made again by dpkg-deb, with the Installed-Size dpkg-gencontrol would
#   give it (a KiB at least for every file, and one for every directory), every entry owned by
#   root and no time later than SOURCE_DATE_EPOCH.

# The Installed-Size of an unpacked package tree, without its DEBIAN folder.
function(teapot_installed_size tree result)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  set(kib 1) # the tree's top folder
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    elseif(IS_SYMLINK "${tree}/${entry}" OR IS_DIRECTORY "${tree}/${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${tree}/${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${result} ${kib} PARENT_SCOPE)
endfunction()

function(teapot_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(failed)
    message(FATAL_ERROR "'${ARGN}' failed (${failed}):\n${printed}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    if(NOT CPACK_TEAPOT_STRIP_NONDETERMINISM)
      message(WARNING "strip-nondeterminism is not installed: ${package} keeps the order and times CPack gave it")
      continue()
    endif()
    teapot_run("${CPACK_TEAPOT_STRIP_NONDETERMINISM}" --type zip --timestamp "$ENV{SOURCE_DATE_EPOCH}" "${package}")
  elseif(package MATCHES "\\.deb$")
    if(NOT CPACK_TEAPOT_DPKG_DEB)
      message(WARNING "dpkg-deb is not installed: ${package} keeps the Installed-Size CPack gave it")
      continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    teapot_run("${CPACK_TEAPOT_DPKG_DEB}" --raw-extract "${package}" "${tree}")
    teapot_installed_size("${tree}" kib)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    # The unpacked tree's folders were made under this process's umask.
    teapot_run(chmod -R u=rwX,go=rX "${tree}")
    teapot_run("${CPACK_TEAPOT_DPKG_DEB}" --root-owner-group -Zgzip -z9 --build "${tree}" "${package}")
    file(REMOVE_RECURSE "${tree}")
  endif()
endforeach()
