# SPDX-License-Identifier: MIT
# Read by CPack before it makes a package: the time stamp every file in the package gets, and a
# word when the Debian package names no real maintainer.

# The source's own time (its commit's), unless whoever builds asks for another: the same source
# then gives the same package, whenever it is made.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "@TEAPOT_SOURCE_DATE_EPOCH@")
endif()

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_PACKAGE_CONTACT MATCHES "@invalid>$")
  message(STATUS "The package names the placeholder maintainer '${CPACK_PACKAGE_CONTACT}'. Name yourself "
                 "with make package CONTACT='Full Name <address>' or -DTEAPOT_PACKAGE_CONTACT=...")
endif()
