// SPDX-License-Identifier: MIT
// A probe of the Wine shim's look-ups: the first of two libraries that both define probeName,
// asking for the next one's from itself, as a library that wraps another does.
#include <dlfcn.h>

extern "C" int probeName() { return 1; }

extern "C" int nextProbeName()
{
    auto* next = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "probeName"));
    return next == nullptr ? -1 : next();
}
