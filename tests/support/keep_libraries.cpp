// SPDX-License-Identifier: MIT
// Linked into every process the tests run: shared libraries are never unloaded, so that a
// leak report at exit can still name the library (the GL driver, the toolkit, Xlib) that
// made an allocation, and the suppressions can match it by that name.
extern "C" int dlclose(void* /*handle*/) { return 0; }
