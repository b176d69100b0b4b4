// SPDX-License-Identifier: MIT
// A probe of the Wine shim's look-ups: a library opened RTLD_LOCAL, looking up its dependency's
// symbol in the default scope, which for it includes its own dependencies.
#include <dlfcn.h>

extern "C" int dependencySymbol();

extern "C" int defaultLookup()
{
    auto* found = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "dependencySymbol"));
    return found == nullptr ? -1 : found() + 0 * dependencySymbol();
}
