// Preloaded into the real binary by the end-to-end tests, to see from outside what a person
// cannot time by eye: when each frame was swapped and when the polygon mode changed. With
// TEAPOT_NO_STENCIL set it also drops the stencil request from the display mode, so the real
// start-up path meets a window without stencil planes.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <GL/glut.h>

namespace {

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One line per event, written whole with O_APPEND, so a process that ends with exit() or a
// signal leaves every line it wrote.
void trace(const char* what, long long value)
{
    static int file = -2;
    if (file == -2) {
        const char* path = std::getenv("TEAPOT_TRACE");
        file = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (file < 0) {
        return;
    }
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %lld %lld\n", what, value, nowNs());
    if (length > 0) {
        ssize_t ignored = write(file, line, static_cast<size_t>(length));
        (void)ignored;
    }
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void glutInitDisplayMode(unsigned int mode)
{
    static auto next = real<void (*)(unsigned int)>("glutInitDisplayMode");
    if (std::getenv("TEAPOT_NO_STENCIL") != nullptr) {
        mode &= ~static_cast<unsigned int>(GLUT_STENCIL);
    }
    next(mode);
}

void glutSwapBuffers()
{
    static auto next = real<void (*)()>("glutSwapBuffers");
    next();
    trace("swap", 0);
}

void glPolygonMode(GLenum face, GLenum mode)
{
    static auto next = real<void (*)(GLenum, GLenum)>("glPolygonMode");
    next(face, mode);
    trace("polygon", static_cast<long long>(mode));
}

} // extern "C"
