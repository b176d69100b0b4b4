// SPDX-License-Identifier: MIT
// A probe of the Wine shim's look-ups: prints what RTLD_NEXT gives the first of two libraries
// (2, the second's) and what RTLD_DEFAULT gives a library opened RTLD_LOCAL (3, its dependency's).
#include <cstdio>

#include <dlfcn.h>

extern "C" int nextProbeName();
extern "C" int secondLoaded();

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s LOCAL_LIBRARY\n", argv[0]);
        return 2;
    }
    void* local = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto* lookup = local == nullptr ? nullptr : reinterpret_cast<int (*)()>(dlsym(local, "defaultLookup"));
    std::printf("%d %d\n", secondLoaded() == 1 ? nextProbeName() : -1, lookup == nullptr ? -1 : lookup());
    return 0;
}
