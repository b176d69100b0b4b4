# SPDX-License-Identifier: MIT
# The Windows zip: the self-contained teapot-stencil.exe at the top, with the README, its
# pictures, the changelog and the licence.
install(TARGETS teapot-stencil RUNTIME DESTINATION .)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION .)
install(DIRECTORY docs/images DESTINATION docs FILES_MATCHING PATTERN "*.png" PATTERN "icon-*" EXCLUDE)
install(FILES docs/performance.md DESTINATION docs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME teapot-stencil)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
