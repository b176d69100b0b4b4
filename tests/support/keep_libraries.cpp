// SPDX-License-Identifier: MIT
// In a build with AddressSanitizer, linked into the test processes and the library preloaded
// into the real binary: shared libraries are never unloaded, so that a leak report at exit can
// still name the library (the GL driver, the toolkit, Xlib) that made an allocation, and the
// suppressions can match it by that name. Elsewhere it adds nothing: unloading and the
// destructors it runs stay as a user's run has them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEAPOT_KEEP_LIBRARIES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TEAPOT_KEEP_LIBRARIES 1
#endif

#ifdef TEAPOT_KEEP_LIBRARIES
extern "C" __attribute__((visibility("default"))) int dlclose(void* /*handle*/) { return 0; }
#endif
