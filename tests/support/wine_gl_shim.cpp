// SPDX-License-Identifier: MIT
// Preloaded into Wine by the Windows tests. The Windows program links its toolkit statically, so
// nothing can be put between it and the toolkit; but Wine's X11 driver reaches the host's GL
// through dlsym and glXGetProcAddressARB, and that is where this library stands: it traces the
// Windows program's swaps and the stencil bits it reads, as the native trace does, and with
// TEAPOT_NO_STENCIL set it hides every framebuffer configuration that has stencil planes, so
// the window Wine makes for the program has none, whatever the program asks for.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include <GL/glx.h>
#include <dlfcn.h>
#include <link.h>

#include "trace_line.h"

namespace {

using DlsymFunction = void* (*)(void*, const char*);
using GetProcAddressFunction = void (*(*)(const GLubyte*))();
using GetFBConfigsFunction = GLXFBConfig* (*)(Display*, int, int*);
using ChooseFBConfigFunction = GLXFBConfig* (*)(Display*, int, const int*, int*);
using GetFBConfigAttribFunction = int (*)(Display*, GLXFBConfig, int, int*);
using SwapBuffersFunction = void (*)(Display*, GLXDrawable);
using GetIntegervFunction = void (*)(GLenum, GLint*);

// The C library's own dlsym, found by its symbol version (the name alone would find this one):
// GLIBC_2.34 wherever dlsym lives in libc itself (glibc 2.34 on, every architecture), else the
// version each architecture's glibc first had.
DlsymFunction realDlsym()
{
    static const DlsymFunction found = [] {
        const char* const versions[] = {
            "GLIBC_2.34",
#if defined(__x86_64__)
            "GLIBC_2.2.5",
#elif defined(__aarch64__) || defined(__powerpc64__)
            "GLIBC_2.17",
#elif defined(__riscv)
            "GLIBC_2.27",
#elif defined(__arm__)
            "GLIBC_2.4",
#elif defined(__s390x__)
            "GLIBC_2.2",
#else
            "GLIBC_2.0",
#endif
        };
        for (const char* version : versions) {
            if (void* function = dlvsym(RTLD_NEXT, "dlsym", version); function != nullptr) {
                return reinterpret_cast<DlsymFunction>(function);
            }
        }
        return static_cast<DlsymFunction>(nullptr);
    }();
    return found;
}

// The real functions, kept by whichever thread first looks them up and read by every other.
std::atomic<GetProcAddressFunction> realGetProcAddress{nullptr};
std::atomic<GetFBConfigsFunction> realGetFBConfigs{nullptr};
std::atomic<ChooseFBConfigFunction> realChooseFBConfig{nullptr};
std::atomic<GetFBConfigAttribFunction> realGetFBConfigAttrib{nullptr};
std::atomic<SwapBuffersFunction> realSwapBuffers{nullptr};
std::atomic<GetIntegervFunction> realGetIntegerv{nullptr};

// The loaded object that holds an address (the caller of dlsym), as dl_iterate_phdr lists it.
struct ObjectSearch {
    const void* address;
    int index = -1;
    int count = 0;
    const char* name = nullptr;
};

int findObject(dl_phdr_info* info, size_t /*size*/, void* data)
{
    auto* search = static_cast<ObjectSearch*>(data);
    const auto address = reinterpret_cast<ElfW(Addr)>(search->address);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address < start + segment.p_memsz) {
            search->index = search->count;
            search->name = info->dlpi_name;
        }
    }
    ++search->count;
    return 0;
}

// RTLD_NEXT on behalf of a caller: the first object loaded after the caller's that has the
// symbol, which is what the C library would look up had the caller called it directly.
struct NextSearch {
    int after;
    const char* name;
    int index = 0;
    void* found = nullptr;
};

int findNext(dl_phdr_info* info, size_t /*size*/, void* data)
{
    auto* search = static_cast<NextSearch*>(data);
    if (search->index++ <= search->after || search->found != nullptr) {
        return 0;
    }
    void* object = dlopen(info->dlpi_name[0] == '\0' ? nullptr : info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (object != nullptr) {
        search->found = realDlsym()(object, search->name);
        dlclose(object);
    }
    return search->found != nullptr ? 1 : 0;
}

// A look-up made relative to the caller (RTLD_NEXT, RTLD_DEFAULT) answered as the C library
// answers the caller itself: through this library, it would otherwise be made relative to it.
void* lookUpForCaller(void* handle, const char* name, const void* caller)
{
    ObjectSearch search{caller};
    dl_iterate_phdr(findObject, &search);
    if (handle == RTLD_NEXT) {
        NextSearch next{search.index, name};
        dl_iterate_phdr(findNext, &next);
        return next.found;
    }
    // RTLD_DEFAULT: the global scope, then the caller's own (a library opened RTLD_LOCAL sees
    // its own dependencies, which the global scope does not hold).
    void* found = realDlsym()(RTLD_DEFAULT, name);
    if (found == nullptr && search.name != nullptr) {
        void* object = dlopen(search.name[0] == '\0' ? nullptr : search.name, RTLD_LAZY | RTLD_NOLOAD);
        if (object != nullptr) {
            found = realDlsym()(object, name);
            dlclose(object);
        }
    }
    return found;
}

// Drops the configurations with stencil planes from a list the GL library made, in place.
GLXFBConfig* withoutStencil(Display* display, GLXFBConfig* configs, int* count)
{
    const GetFBConfigAttribFunction attribute = realGetFBConfigAttrib.load(std::memory_order_acquire);
    if (configs == nullptr || std::getenv("TEAPOT_NO_STENCIL") == nullptr || attribute == nullptr) {
        return configs;
    }
    int kept = 0;
    for (int i = 0; i < *count; ++i) {
        int stencilSize = 1;
        if (attribute(display, configs[i], GLX_STENCIL_SIZE, &stencilSize) == Success && stencilSize == 0) {
            configs[kept++] = configs[i];
        }
    }
    traceEvent("configs-without-stencil", kept);
    *count = kept;
    return configs;
}

GLXFBConfig* getFBConfigs(Display* display, int screen, int* count)
{
    return withoutStencil(display, realGetFBConfigs.load(std::memory_order_acquire)(display, screen, count), count);
}

GLXFBConfig* chooseFBConfig(Display* display, int screen, const int* attributes, int* count)
{
    return withoutStencil(
        display, realChooseFBConfig.load(std::memory_order_acquire)(display, screen, attributes, count), count);
}

void swapBuffers(Display* display, GLXDrawable drawable)
{
    realSwapBuffers.load(std::memory_order_acquire)(display, drawable);
    traceEvent("swap", 0);
}

void getIntegerv(GLenum name, GLint* values)
{
    realGetIntegerv.load(std::memory_order_acquire)(name, values);
    if (name == GL_STENCIL_BITS) {
        traceEvent("stencil-bits", *values);
    }
}

void (*handedOutForGetProcAddress(const GLubyte* name))();

// What a look-up of `name` hands out: for the few functions this library stands in for, its
// own, having kept the real one; for every other name the real function, untouched.
void* handedOut(const char* name, void* found)
{
    if (found == nullptr) {
        return nullptr;
    }
    const auto keep = [&](auto* real, auto* ours) {
        using Function = typename std::remove_pointer_t<decltype(real)>::value_type;
        real->store(reinterpret_cast<Function>(found), std::memory_order_release);
        return reinterpret_cast<void*>(ours);
    };
    if (std::strcmp(name, "glXGetProcAddressARB") == 0 || std::strcmp(name, "glXGetProcAddress") == 0) {
        return keep(&realGetProcAddress, handedOutForGetProcAddress);
    }
    if (std::strcmp(name, "glXGetFBConfigAttrib") == 0) {
        realGetFBConfigAttrib.store(reinterpret_cast<GetFBConfigAttribFunction>(found), std::memory_order_release);
        return found;
    }
    if (std::strcmp(name, "glXGetFBConfigs") == 0) {
        return keep(&realGetFBConfigs, getFBConfigs);
    }
    if (std::strcmp(name, "glXChooseFBConfig") == 0) {
        return keep(&realChooseFBConfig, chooseFBConfig);
    }
    if (std::strcmp(name, "glXSwapBuffers") == 0) {
        return keep(&realSwapBuffers, swapBuffers);
    }
    if (std::strcmp(name, "glGetIntegerv") == 0) {
        return keep(&realGetIntegerv, getIntegerv);
    }
    return found;
}

void (*handedOutForGetProcAddress(const GLubyte* name))()
{
    auto* const found = reinterpret_cast<void*>(realGetProcAddress.load(std::memory_order_acquire)(name));
    return reinterpret_cast<void (*)()>(handedOut(reinterpret_cast<const char*>(name), found));
}

} // namespace

// Every dlsym of every Wine process comes here; a look-up relative to the caller is made for
// the caller, not for this library.
extern "C" __attribute__((visibility("default"))) void* dlsym(void* handle, const char* name)
{
    void* const caller = __builtin_extract_return_addr(__builtin_return_address(0));
    const bool relative = handle == RTLD_NEXT || handle == RTLD_DEFAULT;
    // The filter needs the attribute query whichever way the configurations are asked for.
    if (realGetFBConfigAttrib.load(std::memory_order_acquire) == nullptr && !relative &&
        std::strncmp(name, "glX", 3) == 0) {
        realGetFBConfigAttrib.store(
            reinterpret_cast<GetFBConfigAttribFunction>(realDlsym()(handle, "glXGetFBConfigAttrib")),
            std::memory_order_release);
    }
    return handedOut(name, relative ? lookUpForCaller(handle, name, caller) : realDlsym()(handle, name));
}
