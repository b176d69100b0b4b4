// SPDX-License-Identifier: MIT
// Preloaded into Wine by the Windows tests. The Windows program links its toolkit statically, so
// nothing can be put between it and the toolkit; but Wine's X11 driver reaches the host's GL
// through dlsym and glXGetProcAddressARB, and that is where this library stands: it traces the
// Windows program's swaps and the stencil bits it reads, as the native trace does, and with
// TEAPOT_NO_STENCIL set it hides every framebuffer configuration that has stencil planes, so
// the window Wine makes for the program has none, whatever the program asks for.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include <GL/glx.h>
#include <dlfcn.h>

#include "trace_line.h"

namespace {

using DlsymFunction = void* (*)(void*, const char*);
using GetProcAddressFunction = void (*(*)(const GLubyte*))();
using GetFBConfigsFunction = GLXFBConfig* (*)(Display*, int, int*);
using ChooseFBConfigFunction = GLXFBConfig* (*)(Display*, int, const int*, int*);
using GetFBConfigAttribFunction = int (*)(Display*, GLXFBConfig, int, int*);
using SwapBuffersFunction = void (*)(Display*, GLXDrawable);
using GetIntegervFunction = void (*)(GLenum, GLint*);

// The C library's own dlsym, found by its version: the name alone would find this one.
DlsymFunction realDlsym()
{
    static DlsymFunction found = [] {
        for (const char* version : {"GLIBC_2.34", "GLIBC_2.2.5"}) {
            if (void* function = dlvsym(RTLD_NEXT, "dlsym", version); function != nullptr) {
                return reinterpret_cast<DlsymFunction>(function);
            }
        }
        return static_cast<DlsymFunction>(nullptr);
    }();
    return found;
}

GetProcAddressFunction realGetProcAddress = nullptr;
GetFBConfigsFunction realGetFBConfigs = nullptr;
ChooseFBConfigFunction realChooseFBConfig = nullptr;
GetFBConfigAttribFunction realGetFBConfigAttrib = nullptr;
SwapBuffersFunction realSwapBuffers = nullptr;
GetIntegervFunction realGetIntegerv = nullptr;

// Drops the configurations with stencil planes from a list the GL library made, in place.
GLXFBConfig* withoutStencil(Display* display, GLXFBConfig* configs, int* count)
{
    if (configs == nullptr || std::getenv("TEAPOT_NO_STENCIL") == nullptr || realGetFBConfigAttrib == nullptr) {
        return configs;
    }
    int kept = 0;
    for (int i = 0; i < *count; ++i) {
        int stencilSize = 1;
        if (realGetFBConfigAttrib(display, configs[i], GLX_STENCIL_SIZE, &stencilSize) == Success && stencilSize == 0) {
            configs[kept++] = configs[i];
        }
    }
    traceEvent("configs-without-stencil", kept);
    *count = kept;
    return configs;
}

GLXFBConfig* getFBConfigs(Display* display, int screen, int* count)
{
    return withoutStencil(display, realGetFBConfigs(display, screen, count), count);
}

GLXFBConfig* chooseFBConfig(Display* display, int screen, const int* attributes, int* count)
{
    return withoutStencil(display, realChooseFBConfig(display, screen, attributes, count), count);
}

void swapBuffers(Display* display, GLXDrawable drawable)
{
    realSwapBuffers(display, drawable);
    traceEvent("swap", 0);
}

void getIntegerv(GLenum name, GLint* values)
{
    realGetIntegerv(name, values);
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
        *real = reinterpret_cast<std::remove_pointer_t<decltype(real)>>(found);
        return reinterpret_cast<void*>(ours);
    };
    if (std::strcmp(name, "glXGetProcAddressARB") == 0 || std::strcmp(name, "glXGetProcAddress") == 0) {
        return keep(&realGetProcAddress, handedOutForGetProcAddress);
    }
    if (std::strcmp(name, "glXGetFBConfigAttrib") == 0) {
        realGetFBConfigAttrib = reinterpret_cast<GetFBConfigAttribFunction>(found);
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
    auto* const found = reinterpret_cast<void*>(realGetProcAddress(name));
    return reinterpret_cast<void (*)()>(handedOut(reinterpret_cast<const char*>(name), found));
}

} // namespace

// Every dlsym of every Wine process comes here. A look-up relative to the caller (RTLD_NEXT)
// would be made relative to this library instead; Wine makes none.
extern "C" void* dlsym(void* handle, const char* name)
{
    // The filter needs the attribute query whichever way the configurations are asked for.
    if (realGetFBConfigAttrib == nullptr && handle != RTLD_NEXT && std::strncmp(name, "glX", 3) == 0) {
        realGetFBConfigAttrib =
            reinterpret_cast<GetFBConfigAttribFunction>(realDlsym()(handle, "glXGetFBConfigAttrib"));
    }
    return handedOut(name, realDlsym()(handle, name));
}
