// SPDX-License-Identifier: MIT
// A probe of the Wine shim's look-ups: a dependency of a library opened RTLD_LOCAL, so that its
// symbols are in that library's scope and not in the global one.
extern "C" int dependencySymbol() { return 3; }
