// SPDX-License-Identifier: MIT
// In a build with AddressSanitizer, linked into the test processes and the library preloaded
// into the real binary: shared libraries are never unloaded, so that a leak report at exit can
// still name the library (the GL driver, the toolkit, Xlib) that made an allocation, and the
// suppressions can match it by that name. Elsewhere it adds nothing: unloading and the
// destructors it runs stay as a user's run has them.
#include "sanitizer.h"

#if TEAPOT_WITH_ASAN
extern "C" __attribute__((visibility("default"))) int dlclose(void* /*handle*/) { return 0; }
#endif
