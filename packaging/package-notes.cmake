# SPDX-License-Identifier: MIT
# Read by CPack as it makes the Debian package: says when the package names no real maintainer.
if(CPACK_PACKAGE_CONTACT MATCHES "@invalid>$")
  message(STATUS "The package names the placeholder maintainer '${CPACK_PACKAGE_CONTACT}'. Name yourself "
                 "with make package CONTACT='Full Name <address>' or -DTEAPOT_PACKAGE_CONTACT=...")
endif()
