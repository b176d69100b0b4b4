// SPDX-License-Identifier: MIT
// Preloaded into the real binary by the end-to-end, install and screenshot tests and by the
// bench, to see from outside what a person cannot time by eye: when each frame began and was
// swapped, whether it left a GL error or an unbalanced stack behind, and when the polygon mode
// changed. With TEAPOT_NO_STENCIL set it also drops the stencil request from the display mode,
// so the real start-up path meets a window without stencil planes. With TEAPOT_STAGES set to a
// folder it saves the stages of the first stencil-fill frame, read from the real GL state.
// For the lesson's pictures of what the program does not draw itself, on the program's own
// state: TEAPOT_FILL=quad draws the fill pass as one quad over the whole window, red at the left
// and blue at the right, instead of the second teapot (quad-without-stencil: with the stencil
// test off for it), and
// TEAPOT_DEPTH_FUNC=less gives the program GL_LESS where it asks for GL_LEQUAL.
// For the checks that need the program to meet another GL: TEAPOT_STENCIL_BITS=N reports N
// stencil bit-planes to the program's query; while the file TEAPOT_STENCIL_OFF_FILE names
// exists, every frame begun is drawn with the stencil test held off (glEnable of it does
// nothing), so that a picture that does not change then was not made by the stencil, or, when
// the file holds the word "fail", with every stencil test but GL_ALWAYS failing (GL_NEVER in
// its place), so that what the stencil let through must vanish; while nothing is at the path
// TEAPOT_FRAME_RECORD names, the next frame begun is recorded: at its swap PATH.stencil.png holds
// its stencil values (a grey level a pixel, rows from the top), PATH.state the GL state it
// leaves, and PATH.calls the stencil and culling state of each of its drawing calls (a line
// each time it changes) and of each clear, and then PATH itself is written; and
// TEAPOT_HEAP_TRACE=1 notes the heap's bytes in use at each swap; TEAPOT_SURFACES_PICTURE=PATH,
// while nothing is at PATH, writes there (as a PNG, a grey level per pixel) how many of the
// teapot's surfaces lie under each pixel of the next frame drawn lit (stencil test off, colour
// writes on), as that frame's teapot is drawn: counted in the stencil buffer with the depth test
// off, which that frame does not use; beside it, PATH.depth.png holds that frame's depths (24-bit,
// in red, green and blue) and PATH.modelview the teapot's modelview matrix, 16 numbers, column
// by column; and the first frame notes the stencil bit-planes the window really has.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/glut.h>

#include <vector>

#include "png_file.h"
#include "toolkit_name.h"
#include "trace_line.h"

// AddressSanitizer's own count of the bytes in use, where it runs the allocator (malloc's
// figures are then zero).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// The heap's bytes in use: a figure that threads' stacks and the renderer's mapped buffers,
// which move resident memory, leave alone.
long long heapInUse()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
#else
    const struct mallinfo info = mallinfo();
    return static_cast<long long>(static_cast<unsigned int>(info.uordblks)) + static_cast<unsigned int>(info.hblkhd);
#endif
}

// Whether this frame holds the stencil test off, or makes every stencil test fail: decided at
// the frame's clear.
bool stencilHeldOff = false;
bool stencilFails = false;

// The frame being recorded (TEAPOT_FRAME_RECORD): begun at its first clear, written at its swap.
bool recording = false;
bool frameBegun = false;
std::string recordedCalls;
std::string lastDrawState;

// Stages of the first stencil-fill frame: 0 waiting, 1 first pass done, 2 saved.
int stagesSaved = 0;

// The depth buffer as a picture: the cleared depth (1, nothing drawn) white, what was drawn in
// greys by its distance from the eye, nearer darker. Window depth is not linear in distance
// (perspective packs the far range together), so the grey follows the distance itself: the
// projection's near and far planes (1 and 1000) turn a depth back into it.
std::uint8_t depthShade(float depth)
{
    if (depth >= 1.0f) {
        return 255;
    }
    constexpr double nearPlane = 1.0, farPlane = 1000.0;
    const double distance = nearPlane * farPlane / (farPlane - depth * (farPlane - nearPlane));
    // What the eye sees of the teapot at the start lies between 4.0 and about 5.1 units away,
    // which the ramp spans.
    const double share = std::min(1.0, std::max(0.0, (distance - 4.0) / 1.1));
    return static_cast<std::uint8_t>(20.0 + share * 200.0);
}

void saveBuffer(GLenum format, const char* fileName)
{
    const char* folder = std::getenv("TEAPOT_STAGES");
    if (folder == nullptr) {
        return;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    std::vector<float> depths;
    // What the program had, given back afterwards: reading must leave its state as it was.
    GLint packAlignment = 4, readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    if (format == GL_DEPTH_COMPONENT) {
        depths.resize(static_cast<size_t>(width) * height);
        glReadPixels(0, 0, width, height, format, GL_FLOAT, depths.data());
    } else {
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    std::vector<std::uint8_t> rgba(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t from = static_cast<size_t>(height - 1 - y) * width + x;
            std::uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (format == GL_STENCIL_INDEX) {
                // The mask as a picture: marked pixels black, the rest white.
                const std::uint8_t shade = pixels[from] != 0 ? 0 : 255;
                out[0] = out[1] = out[2] = shade;
            } else if (format == GL_DEPTH_COMPONENT) {
                out[0] = out[1] = out[2] = depthShade(depths[from]);
            } else {
                out[0] = pixels[from * 4];
                out[1] = pixels[from * 4 + 1];
                out[2] = pixels[from * 4 + 2];
            }
            out[3] = 255;
            // A grey frame one pixel wide, so that a white stage still reads as a picture on a
            // white page.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                out[0] = out[1] = out[2] = 128;
            }
        }
    }
    writePng(std::string(folder) + "/" + fileName, width, height, rgba);
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool environmentIs(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set != nullptr && std::string(set) == value;
}

// The first word of a small file, or nothing.
std::string readWord(const char* path)
{
    std::ifstream file(path);
    std::string word;
    file >> word;
    return word;
}

// The real glClear, which the one below stands in for.
void (*realClear)(GLbitfield) = nullptr;

// How many of the teapot's surfaces lie under each pixel: the teapot drawn again into the
// stencil buffer alone, every fragment adding 1 (the depth test off, so that hidden surfaces
// count), read back and written to PATH as greys; every state it touches is given back.
void writeSurfaceCount(void (*teapot)(GLdouble), GLdouble size, const char* path)
{
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glStencilMask(0xff);
    glClearStencil(0);
    realClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    teapot(size);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<unsigned char> counts(static_cast<size_t>(width) * height);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, counts.data());
    // The lit frame's depths, for the checks that place its surfaces in space, and the matrix
    // that took the teapot's own space into the eye's.
    std::vector<GLuint> depths(counts.size());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths.data());
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPopAttrib();
    std::vector<std::uint8_t> rgba(counts.size() * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = out[1] = out[2] = counts[static_cast<size_t>(height - 1 - y) * width + x];
            out[3] = 255;
        }
    }
    // The depths as 24-bit integers, red the highest byte, rows from the top.
    std::vector<std::uint8_t> depthRgba(counts.size() * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const GLuint depth = depths[static_cast<size_t>(height - 1 - y) * width + x] >> 8;
            std::uint8_t* out = &depthRgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = static_cast<std::uint8_t>(depth >> 16);
            out[1] = static_cast<std::uint8_t>(depth >> 8);
            out[2] = static_cast<std::uint8_t>(depth);
            out[3] = 255;
        }
    }
    writePng(std::string(path) + ".depth.png", width, height, depthRgba);
    if (FILE* file = std::fopen((std::string(path) + ".modelview").c_str(), "w")) {
        for (const GLfloat value : modelview) {
            static_cast<void>(std::fprintf(file, "%.9g\n", static_cast<double>(value)));
        }
        static_cast<void>(std::fclose(file));
    }
    // Whole or not at all: the reader waits for the file, which comes last.
    const std::string partial = std::string(path) + ".part";
    if (writePng(partial, width, height, rgba)) {
        static_cast<void>(std::rename(partial.c_str(), path));
    }
}

// One quad over the whole window, in a gradient of its own, red at the left and blue at the
// right (so that a picture shows what the quad painted, and that it was not the teapot), in
// the state the program left (stencil test, depth test), at depth 0.5 in window terms: nearer
// than anything the teapot wrote, so the depth test passes it everywhere and only the stencil
// test decides where it lands. Every matrix and the current colour come back as they were.
void fillWholeWindow()
{
    glPushAttrib(GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

GLint integerOf(GLenum name)
{
    static auto query = real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    GLint value = 0;
    query(name, &value);
    return value;
}

bool enabled(GLenum capability) { return glIsEnabled(capability) != GL_FALSE; }

// The stencil state a drawing call meets, with the face culling and the writes beside it.
std::string drawState()
{
    GLboolean colour[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    char line[400];
    (void)std::snprintf(
        line, sizeof line,
        "draw stencil=%d func=%#x ref=%d valuemask=%d fail=%#x zfail=%#x zpass=%#x writemask=%d cull=%d "
        "cullface=%#x colour=%d depthtest=%d depthwrites=%d\n",
        enabled(GL_STENCIL_TEST) ? 1 : 0, integerOf(GL_STENCIL_FUNC), integerOf(GL_STENCIL_REF),
        integerOf(GL_STENCIL_VALUE_MASK) & 0xff, integerOf(GL_STENCIL_FAIL), integerOf(GL_STENCIL_PASS_DEPTH_FAIL),
        integerOf(GL_STENCIL_PASS_DEPTH_PASS), integerOf(GL_STENCIL_WRITEMASK) & 0xff, enabled(GL_CULL_FACE) ? 1 : 0,
        integerOf(GL_CULL_FACE_MODE), colour[0] || colour[1] || colour[2] ? 1 : 0, enabled(GL_DEPTH_TEST) ? 1 : 0,
        depthWrites ? 1 : 0);
    return line;
}

// A drawing call of the recorded frame: its state, where it differs from the last one noted.
void noteDraw()
{
    if (!recording) {
        return;
    }
    std::string state = drawState();
    if (state != lastDrawState) {
        recordedCalls += state;
        lastDrawState = std::move(state);
    }
}

// The GL state a frame leaves behind for the next, a "name value" line each.
std::string leftState()
{
    GLboolean colour[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    GLint polygon[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    GLfloat lineWidth = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    char text[1200];
    (void)std::snprintf(text, sizeof text,
                        "stencil-writemask %d\nstencil-test %d\nstencil-clear %d\ncolour-writemask %d%d%d%d\n"
                        "depth-writemask %d\ndepth-test %d\ndepth-func %#x\nlighting %d\ncolour-material %d\nblend %d\n"
                        "cull-face %d\npolygon-mode %#x %#x\nline-width %g\nmatrix-mode %#x\nclear-colour %g %g %g %g\n"
                        "shade-model %#x\n",
                        integerOf(GL_STENCIL_WRITEMASK) & 0xff, enabled(GL_STENCIL_TEST) ? 1 : 0,
                        integerOf(GL_STENCIL_CLEAR_VALUE), colour[0], colour[1], colour[2], colour[3], depthWrites,
                        enabled(GL_DEPTH_TEST) ? 1 : 0, integerOf(GL_DEPTH_FUNC), enabled(GL_LIGHTING) ? 1 : 0,
                        enabled(GL_COLOR_MATERIAL) ? 1 : 0, enabled(GL_BLEND) ? 1 : 0, enabled(GL_CULL_FACE) ? 1 : 0,
                        polygon[0], polygon[1], static_cast<double>(lineWidth), integerOf(GL_MATRIX_MODE),
                        static_cast<double>(clearColour[0]), static_cast<double>(clearColour[1]),
                        static_cast<double>(clearColour[2]), static_cast<double>(clearColour[3]),
                        integerOf(GL_SHADE_MODEL));
    return text;
}

// The recorded frame written out at its swap, before the swap: its stencil values, the state
// it leaves, its calls; the path itself last, which the reader waits for.
void writeRecordedFrame(const char* path)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<unsigned char> values(static_cast<size_t>(width) * height);
    GLint packAlignment = 4, readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // A window without stencil planes has no stencil to read (OpenGL would refuse with an error
    // the program would then meet): it holds 0 everywhere.
    if (integerOf(GL_STENCIL_BITS) > 0) {
        glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    std::vector<std::uint8_t> rgba(values.size() * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = out[1] = out[2] = values[static_cast<size_t>(height - 1 - y) * width + x];
            out[3] = 255;
        }
    }
    const std::string stem = path;
    writePng(stem + ".stencil.png", width, height, rgba);
    std::ofstream(stem + ".state") << leftState();
    std::ofstream(stem + ".calls") << recordedCalls;
    std::ofstream(stem + ".part") << "recorded\n";
    static_cast<void>(std::rename((stem + ".part").c_str(), path));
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
    // Which renderer, toolkit and GL (with Mesa's version) draw the frames, once, for those who
    // compare pictures across them: a line each.
    static bool rendererNamed = false;
    if (const char* rendererFile = std::getenv("TEAPOT_RENDERER_FILE"); rendererFile != nullptr && !rendererNamed) {
        std::ofstream(rendererFile) << reinterpret_cast<const char*>(glGetString(GL_RENDERER)) << "\n"
                                    << toolkitName() << "\n"
                                    << reinterpret_cast<const char*>(glGetString(GL_VERSION)) << "\n";
        rendererNamed = true;
    }
    if (stagesSaved == 1) {
        saveBuffer(GL_RGBA, "stage-4-finished-frame.png");
        stagesSaved = 2;
    }
    // Whatever the frame left behind: a GL error, or a matrix or attribute stack that is not
    // back at its depth.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        traceEvent("glerror", static_cast<long long>(error));
    }
    GLint modelview = 0, projection = 0, attributes = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
    if (modelview != 1 || projection != 1 || attributes != 0) {
        traceEvent("stacks", modelview * 10000LL + projection * 100LL + attributes);
    }
    if (stencilHeldOff) {
        traceEvent("stencil-off", 0);
    }
    static bool bitsNoted = false;
    if (!bitsNoted) {
        static auto query = real<void (*)(GLenum, GLint*)>("glGetIntegerv");
        GLint bits = -1;
        query(GL_STENCIL_BITS, &bits);
        traceEvent("stencil-bits", bits);
        bitsNoted = true;
    }
    if (std::getenv("TEAPOT_HEAP_TRACE") != nullptr) {
        traceEvent("heap", heapInUse());
    }
    if (recording) {
        writeRecordedFrame(std::getenv("TEAPOT_FRAME_RECORD"));
        recording = false;
    }
    frameBegun = false;
    next();
    traceEvent("swap", 0);
}

void glGetIntegerv(GLenum name, GLint* values)
{
    static auto next = real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    next(name, values);
    const char* bits = std::getenv("TEAPOT_STENCIL_BITS");
    if (name == GL_STENCIL_BITS && bits != nullptr) {
        *values = std::atoi(bits);
    }
}

void glEnable(GLenum capability)
{
    static auto next = real<void (*)(GLenum)>("glEnable");
    if (capability != GL_STENCIL_TEST || !stencilHeldOff) {
        next(capability);
    }
}

void glutSolidTeapot(GLdouble size)
{
    static auto next = real<void (*)(GLdouble)>("glutSolidTeapot");
    GLboolean writes[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, writes);
    const bool fillPass = glIsEnabled(GL_STENCIL_TEST) && writes[0];
    const char* surfaces = std::getenv("TEAPOT_SURFACES_PICTURE");
    if (surfaces != nullptr && !glIsEnabled(GL_STENCIL_TEST) && writes[0] && access(surfaces, F_OK) != 0) {
        next(size);
        writeSurfaceCount(next, size, surfaces);
        return;
    }
    if (fillPass && environmentIs("TEAPOT_FILL", "quad")) {
        fillWholeWindow();
    } else if (fillPass && environmentIs("TEAPOT_FILL", "quad-without-stencil")) {
        glDisable(GL_STENCIL_TEST);
        fillWholeWindow();
        glEnable(GL_STENCIL_TEST);
    } else {
        next(size);
    }
}

void glDepthFunc(GLenum func)
{
    static auto next = real<void (*)(GLenum)>("glDepthFunc");
    next(func == GL_LEQUAL && environmentIs("TEAPOT_DEPTH_FUNC", "less") ? GL_LESS : func);
}

void glPolygonMode(GLenum face, GLenum mode)
{
    static auto next = real<void (*)(GLenum, GLenum)>("glPolygonMode");
    next(face, mode);
    traceEvent("polygon", static_cast<long long>(mode));
}

// Every frame begins with its clear: the start of a frame, free of how long the last one took.
void glClear(GLbitfield mask)
{
    static auto next = realClear = real<void (*)(GLbitfield)>("glClear");
    traceEvent("clear", static_cast<long long>(mask));
    const char* offFile = std::getenv("TEAPOT_STENCIL_OFF_FILE");
    struct stat status {};
    if (!frameBegun) {
        frameBegun = true;
        const bool heldOff = offFile != nullptr && stat(offFile, &status) == 0;
        stencilFails = heldOff && readWord(offFile) == "fail";
        stencilHeldOff = heldOff && !stencilFails;
        if (stencilHeldOff) {
            // Off even where the program left it on from an earlier frame.
            glDisable(GL_STENCIL_TEST);
        }
        if (stencilFails) {
            // Failing even where the program sets no test of its own this frame.
            glStencilFunc(integerOf(GL_STENCIL_FUNC), integerOf(GL_STENCIL_REF), integerOf(GL_STENCIL_VALUE_MASK));
        }
        const char* record = std::getenv("TEAPOT_FRAME_RECORD");
        recording = record != nullptr && access(record, F_OK) != 0;
        recordedCalls.clear();
        lastDrawState.clear();
    }
    if (recording) {
        char line[80];
        (void)std::snprintf(line, sizeof line, "clear mask=%#x writemask=%d\n", mask,
                            integerOf(GL_STENCIL_WRITEMASK) & 0xff);
        recordedCalls += line;
        lastDrawState.clear();
    }
    next(mask);
}

void glStencilFunc(GLenum func, GLint ref, GLuint mask)
{
    static auto next = real<void (*)(GLenum, GLint, GLuint)>("glStencilFunc");
    next(stencilFails && func != GL_ALWAYS ? GL_NEVER : func, ref, mask);
}

// The drawing calls of a recorded frame, each noted with the state it meets.
void glBegin(GLenum mode)
{
    static auto next = real<void (*)(GLenum)>("glBegin");
    noteDraw();
    next(mode);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto next = real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    noteDraw();
    next(mode, first, count);
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    static auto next = real<void (*)(GLenum, GLsizei, GLenum, const GLvoid*)>("glDrawElements");
    noteDraw();
    next(mode, count, type, indices);
}
void glEvalMesh1(GLenum mode, GLint i1, GLint i2)
{
    static auto next = real<void (*)(GLenum, GLint, GLint)>("glEvalMesh1");
    noteDraw();
    next(mode, i1, i2);
}
void glEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    static auto next = real<void (*)(GLenum, GLint, GLint, GLint, GLint)>("glEvalMesh2");
    noteDraw();
    next(mode, i1, i2, j1, j2);
}
void glCallList(GLuint list)
{
    static auto next = real<void (*)(GLuint)>("glCallList");
    noteDraw();
    next(list);
}
void glCallLists(GLsizei n, GLenum type, const GLvoid* lists)
{
    static auto next = real<void (*)(GLsizei, GLenum, const GLvoid*)>("glCallLists");
    noteDraw();
    next(n, type, lists);
}
void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    static auto next = real<void (*)(GLsizei, GLsizei, GLenum, GLenum, const GLvoid*)>("glDrawPixels");
    noteDraw();
    next(width, height, format, type, pixels);
}
void glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)
{
    static auto next = real<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum)>("glCopyPixels");
    noteDraw();
    next(x, y, width, height, type);
}
#define TEAPOT_NOTED_RECT(name, type)                                                                                  \
    void name(type x1, type y1, type x2, type y2)                                                                      \
    {                                                                                                                  \
        static auto next = real<void (*)(type, type, type, type)>(#name);                                              \
        noteDraw();                                                                                                    \
        next(x1, y1, x2, y2);                                                                                          \
    }                                                                                                                  \
    void name##v(const type* v1, const type* v2)                                                                       \
    {                                                                                                                  \
        static auto next = real<void (*)(const type*, const type*)>(#name "v");                                        \
        noteDraw();                                                                                                    \
        next(v1, v2);                                                                                                  \
    }
TEAPOT_NOTED_RECT(glRectd, GLdouble)
TEAPOT_NOTED_RECT(glRectf, GLfloat)
TEAPOT_NOTED_RECT(glRecti, GLint)
TEAPOT_NOTED_RECT(glRects, GLshort)
#undef TEAPOT_NOTED_RECT

// Colour writes come back on at the start of the fill pass: the mark pass is then complete.
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    static auto next = real<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
    if (stagesSaved == 0 && red && green && blue && alpha && glIsEnabled(GL_STENCIL_TEST) &&
        std::getenv("TEAPOT_STAGES") != nullptr) {
        saveBuffer(GL_RGBA, "stage-1-colour-after-mark.png");
        saveBuffer(GL_STENCIL_INDEX, "stage-2-stencil-mask.png");
        saveBuffer(GL_DEPTH_COMPONENT, "stage-3-depth-after-mark.png");
        stagesSaved = 1;
    }
    next(red, green, blue, alpha);
}

} // extern "C"
