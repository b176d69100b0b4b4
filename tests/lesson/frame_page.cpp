// SPDX-License-Identifier: MIT
// The frame page's data (docs/frame/): one recorded stencil-fill frame, call by call, with the
// colour, depth and stencil buffers as they stand after each call, read from the real program's
// GL state by replaying its trace (glretrace's state dumps), as one JavaScript file the page
// loads from the disk.
#include "frame_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <png.h>

#include "process.h"
#include "xvfb.h"

namespace {

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encoded(const std::string& bytes)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const auto byte = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U; };
        const unsigned int group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
        text += base64Digits[group >> 18 & 63];
        text += base64Digits[group >> 12 & 63];
        text += at + 1 < bytes.size() ? base64Digits[group >> 6 & 63] : '=';
        text += at + 2 < bytes.size() ? base64Digits[group & 63] : '=';
    }
    return text;
}

std::string base64Decoded(const std::string& text)
{
    std::string bytes;
    unsigned int group = 0;
    int bits = 0;
    for (const char c : text) {
        const char* digit = std::strchr(base64Digits, c);
        if (c == '\0' || digit == nullptr) {
            continue; // padding, and the JSON's escaped line ends
        }
        group = group << 6 | static_cast<unsigned int>(digit - base64Digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(group >> bits & 255);
        }
    }
    return bytes;
}

// The base64 text of an image of the state dump's "framebuffer" object, "" when there is none.
std::string framebufferImage(const std::string& dump, const std::string& name)
{
    const std::size_t framebuffer = dump.find("\"framebuffer\": {");
    const std::size_t image =
        framebuffer == std::string::npos ? framebuffer : dump.find("\"" + name + "\": {", framebuffer);
    const std::size_t data = image == std::string::npos ? image : dump.find("\"__data__\": \"", image);
    if (data == std::string::npos) {
        return "";
    }
    const std::size_t from = data + std::strlen("\"__data__\": \"");
    const std::size_t to = dump.find('"', from);
    return to == std::string::npos ? "" : dump.substr(from, to - from);
}

// A string value of the state dump's "parameters", "" when there is none.
std::string parameter(const std::string& dump, const std::string& name)
{
    const std::string key = "\"" + name + "\": \"";
    const std::size_t at = dump.find(key);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + key.size();
    return dump.substr(from, dump.find('"', from) - from);
}

// The state the page shows, in the order of its panel: the per-fragment operations, then what
// decides which fragments there are and their colour.
constexpr const char* shownState[] = {"GL_SCISSOR_TEST",
                                      "GL_ALPHA_TEST",
                                      "GL_STENCIL_TEST",
                                      "GL_STENCIL_FUNC",
                                      "GL_STENCIL_REF",
                                      "GL_STENCIL_VALUE_MASK",
                                      "GL_STENCIL_FAIL",
                                      "GL_STENCIL_PASS_DEPTH_FAIL",
                                      "GL_STENCIL_PASS_DEPTH_PASS",
                                      "GL_STENCIL_WRITEMASK",
                                      "GL_DEPTH_TEST",
                                      "GL_DEPTH_FUNC",
                                      "GL_DEPTH_WRITEMASK",
                                      "GL_BLEND",
                                      "GL_COLOR_WRITEMASK",
                                      "GL_LIGHTING",
                                      "GL_CURRENT_COLOR",
                                      "GL_POLYGON_MODE",
                                      "GL_CULL_FACE",
                                      "GL_CULL_FACE_MODE",
                                      "GL_FRONT_FACE",
                                      "GL_COLOR_CLEAR_VALUE",
                                      "GL_DEPTH_CLEAR_VALUE",
                                      "GL_STENCIL_CLEAR_VALUE"};

// Whether a traced call leaves every value of shownState, and every buffer, as it was: the
// matrices, the client arrays, the raster position and the other state the page does not show.
// A row made of such calls alone shows the state of the row before, and needs no replay of its
// own. Any call not named here is replayed.
bool keepsShownState(const std::string& call)
{
    // Each name between spaces.
    static const std::string keeping =
        " glMatrixMode glPushMatrix glPopMatrix glLoadIdentity glLoadMatrixf glLoadMatrixd "
        "glMultMatrixf glMultMatrixd glRotatef glRotated glTranslatef glTranslated glScalef "
        "glScaled glOrtho glFrustum glViewport glGetBooleanv glGetIntegerv glGetFloatv "
        "glGetDoublev glGetError glGetString glIsEnabled glRasterPos2i glRasterPos2f "
        "glRasterPos3f glNormal3f glNormal3fv glShadeModel glLightf glLightfv glLightModelf "
        "glLightModelfv glLightModeli glMaterialf glMaterialfv glFlush glFinish glHint "
        "glPixelStorei glLineWidth glPointSize glPushClientAttrib glPopClientAttrib "
        "glEnableClientState glDisableClientState glVertexPointer glNormalPointer "
        "glTexCoordPointer glStringMarkerGREMEDY ";
    return keeping.find(' ' + call.substr(0, call.find('(')) + ' ') != std::string::npos;
}

// A value of the state dump's "parameters" as JSON on one line, "" when there is none.
std::string stateValue(const std::string& dump, const std::string& name)
{
    const std::size_t parameters = dump.find("\"parameters\": {");
    const std::size_t at = parameters == std::string::npos ? parameters : dump.find("\"" + name + "\": ", parameters);
    if (at == std::string::npos) {
        return "";
    }
    std::size_t from = at + name.size() + 4;
    std::string value;
    if (dump[from] == '[') {
        const std::size_t to = dump.find(']', from);
        for (std::size_t i = from; i <= to && to != std::string::npos; ++i) {
            if (dump[i] != '\n' && dump[i] != ' ') {
                value += dump[i];
            }
            if (dump[i] == ',') {
                value += ' ';
            }
        }
        return value;
    }
    const std::size_t to = dump.find_first_of(",\n", from);
    return dump.substr(from, to == std::string::npos ? to : to - from);
}

// An 8-bit PNG, of any colour type, as `channels` bytes a pixel (1 grey, 3 RGB).
bool decodedPng(const std::string& png, int channels, int* width, int* height, std::vector<std::uint8_t>* pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return false;
    }
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    pixels->resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    png_image_free(&image);
    return read;
}

// Pixels as a PNG, in memory: `channels` bytes a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGB
// and alpha), rows from the top.
std::string encodedPng(int width, int height, int channels, const std::vector<std::uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    const png_uint_32 formats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    image.format = formats[channels - 1];
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) {
        return "";
    }
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
        return "";
    }
    png.resize(size);
    return png;
}

// The replays of a page: glretrace's state dumps of the trace after a call, each without the
// calls of its call set ("12,40"), on one private X server. They are asked for in the order the
// page reads them, and a few run at once ahead of the one being read: each is a process of its
// own that spends most of its time starting. Whatever is still running at the end is killed.
class Replays {
  public:
    Replays(std::string glretrace, std::string trace, std::string display, std::string folder)
        : glretrace_(std::move(glretrace)), trace_(std::move(trace)), display_(std::move(display)),
          folder_(std::move(folder))
    {
    }
    Replays(const Replays&) = delete;
    Replays& operator=(const Replays&) = delete;
    ~Replays() { stop(); }

    // Ends every replay still running.
    void stop()
    {
        for (Run& run : runs_) {
            killProgram(run.pid);
            run.pid = -1;
        }
    }

    // Asks for the dump after `call` without the calls of `ignored`, to be read by read().
    void want(long long call, const std::string& ignored) { runs_.push_back(Run{call, ignored}); }

    // The buffers and state of the first replay asked for with these calls and not read yet (run
    // now if it was not asked for), and its GL's names into *drawer.
    bool read(long long call, const std::string& ignored, Buffers* buffers, Drawer* drawer, std::string* error)
    {
        std::size_t index = 0;
        while (index < runs_.size() &&
               (runs_[index].read || runs_[index].call != call || runs_[index].ignored != ignored)) {
            ++index;
        }
        if (index == runs_.size()) {
            want(call, ignored);
        }
        Run& run = runs_[index];
        run.read = true;
        if (run.pid < 0 && !start(index, error)) {
            return false;
        }
        // Keep the next ones running while this one is waited for.
        for (std::size_t ahead = index + 1, running = 0; ahead < runs_.size() && running < parallel_; ++ahead) {
            if (runs_[ahead].read) {
                continue;
            }
            if (runs_[ahead].pid < 0 && !start(ahead, error)) {
                return false;
            }
            ++running;
        }
        int status = 0;
        const bool ended = waitForExit(run.pid, 60000, &status);
        if (!ended) {
            killProgram(run.pid);
        }
        run.pid = -1;
        if (!ended) {
            *error = "glretrace did not dump call " + std::to_string(call) + " within a minute";
            return false;
        }
        if (const std::string end = howItEnds(status); !end.empty()) {
            *error = "glretrace " + end + " dumping call " + std::to_string(call) + ": " + readFile(errorsOf(index));
            return false;
        }
        const std::string dump = readFile(dumpOf(index));
        removeFile(dumpOf(index));
        removeFile(errorsOf(index));
        return readDump(dump, call, buffers, drawer, error);
    }

  private:
    struct Run {
        long long call = 0;
        std::string ignored;
        pid_t pid = -1;
        bool read = false;
    };

    std::string dumpOf(std::size_t index) const { return folder_ + "/state-" + std::to_string(index) + ".json"; }
    std::string errorsOf(std::size_t index) const
    {
        return folder_ + "/glretrace-errors-" + std::to_string(index) + ".txt";
    }

    bool start(std::size_t index, std::string* error)
    {
        Run& wanted = runs_[index];
        ProgramRun run;
        run.executable = glretrace_;
        run.arguments = {"glretrace", "-D", std::to_string(wanted.call)};
        if (!wanted.ignored.empty()) {
            run.arguments.push_back("--ignore-calls=" + wanted.ignored);
        }
        run.arguments.push_back(trace_);
        // The replays of one page compile the same shaders: Mesa keeps them in the page's own
        // work folder, which goes with it, so that each replay after the first starts sooner. For
        // the few frames of a replay llvmpipe's rasterising threads, one a processor, cost more to
        // start and wake than they save: it draws in the replay's own thread, the same pixels.
        run.environment = {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1", "MESA_SHADER_CACHE_DISABLE=false",
                           "MESA_SHADER_CACHE_DIR=" + folder_ + "/shader-cache", "LP_NUM_THREADS=0"};
        run.stdoutPath = dumpOf(index);
        run.stderrPath = errorsOf(index);
        wanted.pid = startProgram(run);
        if (wanted.pid < 0) {
            *error = "glretrace could not be started";
            return false;
        }
        return true;
    }

    // The buffers and the shown state of one dump.
    static bool readDump(const std::string& dump, long long call, Buffers* buffers, Drawer* drawer, std::string* error);

    const std::string glretrace_, trace_, display_, folder_;
    const std::size_t parallel_ = 3; // ahead of the one read: four at once
    std::vector<Run> runs_;
};

bool Replays::readDump(const std::string& dump, long long call, Buffers* buffers, Drawer* drawer, std::string* error)
{
    buffers->state.clear();
    for (const char* name : shownState) {
        buffers->state.emplace_back(name, stateValue(dump, name));
    }
    drawer->renderer = parameter(dump, "GL_RENDERER");
    drawer->version = parameter(dump, "GL_VERSION");
    int width = 0, height = 0;
    std::vector<std::uint8_t> grey;
    if (!decodedPng(base64Decoded(framebufferImage(dump, "GL_BACK")), 3, &buffers->width, &buffers->height,
                    &buffers->colour) ||
        !decodedPng(base64Decoded(framebufferImage(dump, "GL_STENCIL_INDEX")), 1, &width, &height, &buffers->stencil) ||
        width != buffers->width || height != buffers->height) {
        *error = "the state dump of call " + std::to_string(call) + " holds no colour or stencil image to read";
        return false;
    }
    // The depth image is a PFM: "Pf", its size, its scale, then a float a pixel, rows from the
    // top (as glretrace writes them), in this machine's order.
    const std::string depth = base64Decoded(framebufferImage(dump, "GL_DEPTH_COMPONENT"));
    std::istringstream header(depth);
    std::string magic;
    int depthWidth = 0, depthHeight = 0;
    double scale = 0;
    header >> magic >> depthWidth >> depthHeight >> scale;
    const std::size_t count = static_cast<std::size_t>(buffers->width) * buffers->height;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    if (magic != "Pf" || depthWidth != buffers->width || depthHeight != buffers->height ||
        depth.size() < start + count * 4) {
        *error = "the state dump of call " + std::to_string(call) + " holds no depth image to read";
        return false;
    }
    buffers->depth.resize(count);
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        float value = 0;
        std::memcpy(&value, depth.data() + start + pixel * 4, 4);
        // Read back as a float from the 24-bit buffer: the nearest integer is the stored one.
        buffers->depth[pixel] = static_cast<std::uint32_t>(std::lround(static_cast<double>(value) * 16777215.0));
    }
    return true;
}

// A string as JavaScript writes one, safe anywhere in a script.
std::string jsString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '<' || u < 0x20) {
            char escaped[8];
            static_cast<void>(std::snprintf(escaped, sizeof escaped, "\\u%04x", u));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A string as jsString writes it, in pieces of at most about 80 characters joined by "+" over
// lines of their own, each `indent` spaces in: no line of the data runs long. A piece never
// ends inside a character of more than one byte.
std::string jsWrapped(const std::string& text, int indent)
{
    constexpr std::size_t piece = 72;
    if (text.size() <= piece) {
        return jsString(text);
    }
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = std::min(text.size(), from + piece);
        // After a space where one is near, so that a word stays whole.
        const std::size_t space = to < text.size() ? text.rfind(' ', to) : std::string::npos;
        if (space != std::string::npos && space > from + piece / 2) {
            to = space + 1;
        }
        while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) {
            --to;
        }
        out += (from == 0 ? "" : " +\n" + std::string(static_cast<std::size_t>(indent), ' ')) +
               jsString(text.substr(from, to - from));
        from = to;
    }
    return out;
}

// The text as the page reads it, each string wrapped by jsWrapped joined again.
std::string unwrapped(const std::string& page)
{
    std::string out;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of(' ');
        if (!out.empty() && out.size() >= 3 && out.compare(out.size() - 3, 3, "\" +") == 0 &&
            text != std::string::npos && line[text] == '"') {
            out.erase(out.size() - 3);
            out += line.substr(text + 1);
        } else {
            out += (out.empty() ? "" : "\n") + line;
        }
    }
    return out;
}

// A data: URI as a template literal of lines of 100 characters, which the page joins without
// their line ends (base64 holds no backquote, no "$" and no backslash).
std::string jsPieces(const std::string& uri)
{
    std::string out = "`";
    for (std::size_t from = 0; from < uri.size(); from += 100) {
        out += (from == 0 ? "" : "\n") + uri.substr(from, 100);
    }
    return out + "`";
}

// The text of a source line: "src/render/frame.cpp:63" read in the first of the folders that
// holds the file.
std::string sourceLine(const std::vector<std::string>& sourceFolders, const std::string& where)
{
    const std::size_t colon = where.rfind(':');
    if (colon == std::string::npos) {
        return "";
    }
    std::ifstream file;
    for (const std::string& folder : sourceFolders) {
        if (std::filesystem::is_regular_file(folder + "/" + where.substr(0, colon))) {
            file.open(folder + "/" + where.substr(0, colon));
            break;
        }
    }
    const int wanted = std::atoi(where.c_str() + colon + 1);
    std::string line;
    for (int number = 1; number <= wanted && std::getline(file, line); ++number) {
    }
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

// Where the buffers after call `last` can be read: GL's state cannot be read between glBegin
// and glEnd, so a call inside a pair (a row the program made of a vertex) is read at its glEnd.
long long readablePoint(const FrameRecording& recording, long long last)
{
    bool inside = false;
    for (const TracedCall& call : recording.calls) {
        if (call.text.rfind("glBegin(", 0) == 0) {
            inside = true;
        } else if (call.text.rfind("glEnd(", 0) == 0) {
            inside = false;
            if (call.number >= last) {
                return call.number;
            }
        }
        if (call.number >= last && !inside) {
            return call.number;
        }
    }
    return last;
}

// The trace's first call of the drawing that a row's first call is part of: a row inside a
// glBegin and glEnd pair draws with the whole pair.
long long unitStart(const FrameRecording& recording, long long first)
{
    long long begun = -1;
    for (const TracedCall& call : recording.calls) {
        if (call.text.rfind("glBegin(", 0) == 0) {
            begun = call.number;
        }
        if (call.number == first) {
            return begun >= 0 ? begun : first;
        }
        if (call.text.rfind("glEnd(", 0) == 0) {
            begun = -1;
        }
    }
    return first;
}

// The heading of the pass each row opens ("" for the rows inside one). The lesson's words name
// its passes; an answer's frame is cut after each drawing (a glBegin and glEnd pair as one), the
// clear, the text and the swap named, the other drawings by their call.
std::vector<std::string> passHeadings(const std::vector<CallRow>& rows)
{
    std::vector<std::string> headings(rows.size());
    bool named = false;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        headings[index] = rows[index].pass;
        named = named || !rows[index].pass.empty();
    }
    if (named) {
        return headings;
    }
    std::string previous;
    int drawings = 0;
    bool inside = false;
    std::size_t start = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const CallRow& row = rows[index];
        inside = row.call.rfind("glBegin(", 0) == 0 || (inside && row.call.rfind("glEnd(", 0) != 0);
        const bool swap = row.call == "glutSwapBuffers()";
        if (!(row.draws || swap) || inside) {
            continue;
        }
        std::string label;
        if (swap) {
            label = "the swap";
        } else if (row.call.rfind("glClear(", 0) == 0) {
            label = "the clear";
        } else if (row.source.find("overlay.cpp") != std::string::npos) {
            label = "the text";
        } else {
            std::string drawn = row.call;
            for (std::size_t at = start; at <= index; ++at) {
                if (rows[at].call.rfind("glBegin(", 0) == 0) {
                    drawn = rows[at].call + " … glEnd()";
                    break;
                }
            }
            label = "drawing " + std::to_string(++drawings) + ": `" + drawn + "`";
        }
        if (label != previous) {
            headings[start] = label;
            previous = label;
        }
        start = index + 1;
    }
    return headings;
}

// The replay that shows where the drawing from call `first` to call `point` makes fragments:
// the trace without the frame's drawing calls before it (its clears kept) and without the calls
// that would keep a fragment from writing its depth (the stencil test, the depth function and
// mask as the frame set them), read before the drawing (after call `lastKept`) and after it.
struct FragmentsReplay {
    long long lastKept = 0;
    std::string without; // glretrace's call set
};
FragmentsReplay fragmentsReplay(const FrameRecording& recording, long long first, long long point)
{
    FragmentsReplay replay;
    replay.lastKept = recording.before;
    for (const TracedCall& call : recording.calls) {
        const std::string& text = call.text;
        const bool drawing = !callWritesNoBuffer(text) && text.rfind("glClear(", 0) != 0;
        const bool test = text == "glEnable(GL_STENCIL_TEST)" || text == "glDisable(GL_DEPTH_TEST)" ||
                          text == "glEnable(GL_ALPHA_TEST)" || text.rfind("glDepthMask(", 0) == 0 ||
                          text.rfind("glDepthFunc(", 0) == 0;
        if ((call.number < first && drawing) || (call.number <= point && test)) {
            replay.without += (replay.without.empty() ? "" : ",") + std::to_string(call.number);
        } else if (call.number < first) {
            replay.lastKept = call.number;
        }
    }
    return replay;
}

// Where each row is read: the call after which its state (and a drawing's buffers) are read; whether
// that needs a replay of its own, or shows the last one's (the vertices between glBegin and glEnd
// are all read at the glEnd, and rows that leave the shown state as it was, most of them moving
// matrices, show the state of the last replay); and for a drawing, the first call of the drawing
// whose fragments are read there, or -1, the replay that reads them, and whether the depth before
// it is the one read before the last drawing's. Without the drawing calls only a clear writes the
// depth buffer: with none between them, the two replays leave it the same.
struct RowRead {
    long long point = 0;
    bool replayed = false;
    long long fragmentsFrom = -1;
    FragmentsReplay fragments;
    bool depthBeforeAsLast = false;
};
std::vector<RowRead> rowReads(const FrameRecording& recording, const std::vector<CallRow>& rows,
                              const std::set<long long>& leftOut)
{
    std::vector<RowRead> reads(rows.size());
    long long replayedAt = -1, fragmentsFrom = -1, lastKept = -1;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const CallRow& row = rows[index];
        RowRead& read = reads[index];
        // A call the replay leaves out has no dump of its own: the state and buffers after it are
        // those after the call before.
        read.point = readablePoint(recording, row.last);
        while (leftOut.count(read.point) != 0) {
            --read.point;
        }
        bool kept = replayedAt >= 0 && !row.draws;
        for (const TracedCall& call : recording.calls) {
            if (kept && call.number > replayedAt && call.number <= read.point && leftOut.count(call.number) == 0) {
                kept = keepsShownState(call.text);
            }
        }
        read.replayed = read.point != replayedAt && !kept;
        if (read.replayed) {
            replayedAt = read.point;
        }
        const long long first = unitStart(recording, row.first);
        if (row.draws && row.call.rfind("glClear(", 0) != 0 && first != fragmentsFrom) {
            read.fragmentsFrom = fragmentsFrom = first;
            read.fragments = fragmentsReplay(recording, first, read.point);
            read.depthBeforeAsLast = lastKept >= 0;
            for (const TracedCall& call : recording.calls) {
                if (call.number > lastKept && call.number <= read.fragments.lastKept &&
                    call.text.rfind("glClear(", 0) == 0) {
                    read.depthBeforeAsLast = false;
                }
            }
            lastKept = read.fragments.lastKept;
        }
    }
    return reads;
}

} // namespace

bool writeFramePage(const FrameRecording& recording, const std::vector<CallRow>& rows,
                    const std::vector<std::string>& sourceFolders, const std::string& title,
                    const std::string& pagePath, std::string* error, bool withPictures)
{
    const std::string glretrace = commandPath("glretrace");
    if (glretrace.empty()) {
        *error = "glretrace is not on the PATH (apitrace's package has it; scripts/setup.sh test installs it)";
        return false;
    }
    const std::string display = startPrivateXvfb(error);
    if (display.empty()) {
        return false;
    }
    const std::string folder = pagePath + ".work";
    std::filesystem::create_directories(folder);
    Replays replays(glretrace, recording.trace, display, folder);
    // Each distinct picture once, by its PNG bytes; the rows name them. A picture that differs
    // from the one before it of its buffer in few pixels is kept as those pixels alone, over that
    // one: a PNG with an alpha channel, opaque where a pixel differs, clear elsewhere.
    std::map<std::string, std::string> idOf;
    std::vector<std::string> pictures; // each a data: URI, or {"base": ..., "png": ...}
    struct Last {
        std::string id;
        std::vector<std::uint8_t> pixels;
    };
    std::map<std::string, Last> lastOf; // by buffer
    const auto pictureId = [&](const std::string& buffer, int width, int height, int channels,
                               const std::vector<std::uint8_t>& pixels) {
        const std::string png = encodedPng(width, height, channels, pixels);
        const auto known = idOf.find(png);
        if (known != idOf.end()) {
            lastOf[buffer] = Last{known->second, pixels};
            return known->second;
        }
        std::string id = "p" + std::to_string(pictures.size());
        idOf[png] = id;
        std::string kept = jsPieces("data:image/png;base64," + base64Encoded(png));
        const auto last = lastOf.find(buffer);
        if (last != lastOf.end() && last->second.pixels.size() == pixels.size()) {
            const std::size_t count = pixels.size() / static_cast<std::size_t>(channels);
            std::vector<std::uint8_t> changed(count * static_cast<std::size_t>(channels + 1), 0);
            for (std::size_t pixel = 0; pixel < count; ++pixel) {
                const auto at = pixel * static_cast<std::size_t>(channels);
                if (!std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                pixels.begin() + static_cast<std::ptrdiff_t>(at) + channels,
                                last->second.pixels.begin() + static_cast<std::ptrdiff_t>(at))) {
                    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), channels,
                                changed.begin() + static_cast<std::ptrdiff_t>(pixel * (channels + 1)));
                    changed[pixel * static_cast<std::size_t>(channels + 1) + static_cast<std::size_t>(channels)] = 255;
                }
            }
            const std::string delta = encodedPng(width, height, channels + 1, changed);
            if (!delta.empty() && delta.size() < png.size()) {
                kept = "{\"base\": " + jsString(last->second.id) + ", \"png\":\n" +
                       jsPieces("data:image/png;base64," + base64Encoded(delta)) + "}";
            }
        }
        pictures.push_back(kept);
        lastOf[buffer] = Last{id, pixels};
        return id;
    };
    struct Shown {
        std::string colour, depth, stencil;
    };
    Drawer drawer;
    Buffers buffers;
    // A replay draws into a window of its own, which has stencil planes. Where the program's
    // window had none, its stencil test passed every fragment and changed nothing, as a test
    // that is not enabled does: the replay leaves the test off, and the page shows no stencil.
    // Only the pictures need that; an older glretrace (apitrace 9, Debian 11) has no
    // --ignore-calls, and where no picture is made the replay need not leave anything out.
    const bool noStencil = recording.stencilBits == 0;
    std::string ignored;
    std::set<long long> leftOut; // the same calls, by number
    for (const TracedCall& call : recording.calls) {
        if (noStencil && withPictures && call.text == "glEnable(GL_STENCIL_TEST)") {
            ignored += (ignored.empty() ? "" : ",") + std::to_string(call.number);
            leftOut.insert(call.number);
        }
    }
    const auto shownOf = [&](const Buffers& b) {
        std::vector<std::uint8_t> depth(b.depth.size() * 3);
        for (std::size_t pixel = 0; pixel < b.depth.size(); ++pixel) {
            depth[pixel * 3] = static_cast<std::uint8_t>(b.depth[pixel] >> 16);
            depth[pixel * 3 + 1] = static_cast<std::uint8_t>(b.depth[pixel] >> 8);
            depth[pixel * 3 + 2] = static_cast<std::uint8_t>(b.depth[pixel]);
        }
        return Shown{pictureId("colour", b.width, b.height, 3, b.colour),
                     pictureId("depth", b.width, b.height, 3, depth),
                     noStencil ? std::string() : pictureId("stencil", b.width, b.height, 1, b.stencil)};
    };
    // The depth of the nearest fragment each drawing makes, where it makes one (fragmentsReplay
    // says how it is read). "" where that replay cannot say (the tests were on before the frame,
    // or this glretrace ignores no calls).
    std::vector<std::uint32_t> depthBefore; // before the last drawing whose fragments were read
    const auto fragmentsOf = [&](const RowRead& read) -> std::string {
        const FragmentsReplay& replay = read.fragments;
        Buffers was, is;
        Drawer replayed;
        std::string failed;
        if (!read.depthBeforeAsLast || depthBefore.empty()) {
            depthBefore.clear();
            if (!replays.read(replay.lastKept, replay.without, &was, &replayed, &failed)) {
                return "";
            }
            depthBefore = was.depth;
        }
        if (!replays.read(read.point, replay.without, &is, &replayed, &failed) ||
            depthBefore.size() != is.depth.size()) {
            return "";
        }
        for (const auto& [name, value] : is.state) {
            if ((name == "GL_STENCIL_TEST" && value != "\"GL_FALSE\"") ||
                (name == "GL_DEPTH_TEST" && value != "\"GL_TRUE\"") ||
                (name == "GL_DEPTH_WRITEMASK" && value != "\"GL_TRUE\"") ||
                (name == "GL_DEPTH_FUNC" && value != "\"GL_LEQUAL\"" && value != "\"GL_LESS\"" &&
                 value != "\"GL_ALWAYS\"")) {
                return "";
            }
        }
        std::vector<std::uint8_t> nearest(is.depth.size() * 3, 255);
        for (std::size_t pixel = 0; pixel < is.depth.size(); ++pixel) {
            if (is.depth[pixel] != depthBefore[pixel]) {
                nearest[pixel * 3] = static_cast<std::uint8_t>(is.depth[pixel] >> 16);
                nearest[pixel * 3 + 1] = static_cast<std::uint8_t>(is.depth[pixel] >> 8);
                nearest[pixel * 3 + 2] = static_cast<std::uint8_t>(is.depth[pixel]);
            }
        }
        return pictureId("fragments", is.width, is.height, 3, nearest);
    };
    // Every replay the page reads, asked for in the order it reads them.
    const std::vector<RowRead> reads = withPictures ? rowReads(recording, rows, leftOut) : std::vector<RowRead>();
    replays.want(recording.before, ignored);
    for (const RowRead& read : reads) {
        if (read.replayed) {
            replays.want(read.point, ignored);
        }
        if (read.fragmentsFrom >= 0) {
            if (!read.depthBeforeAsLast) {
                replays.want(read.fragments.lastKept, read.fragments.without);
            }
            replays.want(read.point, read.fragments.without);
        }
    }
    bool ok = replays.read(recording.before, ignored, &buffers, &drawer, error);
    // After the swap that ends the frame before, what the buffers hold is undefined: they are
    // read here for what draws them and their size, and kept as no picture.
    const Shown before;
    std::ostringstream rowsText;
    Shown current = before;
    Shown dumped;
    std::vector<std::pair<std::string, std::string>> stateBefore, dumpedState;
    const std::vector<std::string> headings = passHeadings(rows);
    for (std::size_t index = 0; ok && index < rows.size(); ++index) {
        const CallRow& row = rows[index];
        Shown after = current;
        std::string fragments;
        std::vector<std::pair<std::string, std::string>> state;
        if (withPictures) {
            // Every row's state, and a drawing row's buffers, as the replay leaves them after it.
            const RowRead& read = reads[index];
            if (read.replayed) {
                ok = replays.read(read.point, ignored, &buffers, &drawer, error);
                dumped = ok ? shownOf(buffers) : current;
                dumpedState = buffers.state;
            }
            state = dumpedState;
            if (row.draws) {
                after = ok ? dumped : current;
                if (ok && read.fragmentsFrom >= 0) {
                    fragments = fragmentsOf(read);
                }
            }
        }
        // What the row changed of the state: all of it for the first row.
        std::string stateText;
        for (std::size_t at = 0; at < state.size(); ++at) {
            if (stateBefore.size() != state.size() || stateBefore[at] != state[at]) {
                stateText += std::string(stateText.empty() ? "" : ",\n        ") + jsString(state[at].first) + ": " +
                             (state[at].second.empty() ? "null" : state[at].second);
            }
        }
        if (!state.empty()) {
            stateBefore = state;
        }
        std::string madeText;
        for (const TracedCall& made : row.made) {
            // Addresses (the connection, a client array) differ from run to run: shown as "…".
            static const std::regex address("0x[0-9a-fA-F]{5,}");
            madeText += (madeText.empty() ? "\n        " : ",\n        ") +
                        jsWrapped(std::to_string(made.number) + " " + std::regex_replace(made.text, address, "…"), 10);
        }
        rowsText << (index == 0 ? "" : ",\n") << "    {\"number\": " << index + 1 << ", \"first\": " << row.first
                 << ", \"last\": " << row.last << ", \"drawn\": " << (row.draws ? "true" : "false") << ",\n"
                 << "      \"call\": " << jsWrapped(row.call, 8) << ",\n"
                 << "      \"pass\": " << jsWrapped(headings[index], 8) << ",\n"
                 << "      \"madeBy\": " << jsString(row.madeBy) << ",\n"
                 << "      \"madeOf\": " << jsWrapped(row.madeOf, 8) << ",\n"
                 << "      \"what\": " << jsWrapped(row.what, 8) << ",\n"
                 << "      \"colourText\": " << jsWrapped(row.colour, 8) << ",\n"
                 << "      \"depthText\": " << jsWrapped(row.depth, 8) << ",\n"
                 << "      \"stencilText\": " << jsWrapped(row.stencil, 8) << ",\n"
                 << "      \"source\": " << jsString(row.source) << ",\n"
                 << "      \"code\": " << jsWrapped(sourceLine(sourceFolders, row.source), 8) << ",\n"
                 << "      \"colour\": " << jsString(after.colour) << ", \"depth\": " << jsString(after.depth)
                 << ", \"stencil\": " << jsString(after.stencil) << ", \"fragments\": " << jsString(fragments) << ",\n"
                 << "      \"state\": {" << stateText << "},\n"
                 << "      \"made\": [" << madeText << "]}";
        current = after;
    }
    replays.stop();
    stopPrivateXvfb();
    std::filesystem::remove_all(folder);
    if (!ok) {
        return false;
    }
    std::ostringstream page;
    page << "// The frame page's data, made by make lesson (or make exercise-pictures, or make frame) from\n"
         << "// the real program: do not edit by hand; tests/lesson/frame_page.cpp writes it. Depth is\n"
         << "// stored as the depth buffer's 24-bit integers, d = red * 65536 + green * 256 + blue, window\n"
         << "// depth d / 16777215; stencil as its values, a grey level each (none where the window had no\n"
         << "// stencil bit-planes). A picture with a base holds only the pixels that differ from its\n"
         << "// base's, opaque, the others clear. A row's state is what it changed of the state in force\n"
         << "// (the first row's: all of it), read from glretrace's dump after it; a drawing row's\n"
         << "// fragments are the depth of the nearest fragment it makes at each pixel (white where none),\n"
         << "// from a replay without the frame's other drawing calls and with the stencil test, the depth\n"
         << "// function and the depth write mask left as the frame found them. Each picture is a data:\n"
         << "// URI over lines of its own, which the page joins without their line ends.\n"
         << "window.teapotFrame = {\n"
         << "  \"title\": " << jsWrapped(title, 4) << ",\n"
         << "  \"renderer\": " << jsString(drawer.renderer) << ",\n"
         << "  \"gl\": " << jsString(drawer.version) << ",\n"
         << "  \"toolkit\": " << jsString(recording.toolkit) << ",\n"
         << "  \"apitrace\": " << jsString(recording.apitrace) << ",\n"
         << "  \"width\": " << buffers.width << ", \"height\": " << buffers.height
         << ", \"stencilBits\": " << recording.stencilBits << ",\n"
         << "  \"before\": {\"colour\": " << jsString(before.colour) << ", \"depth\": " << jsString(before.depth)
         << ", \"stencil\": " << jsString(before.stencil) << "},\n"
         << "  \"rows\": [\n"
         << rowsText.str() << "\n  ],\n"
         << "  \"pictures\": {\n";
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        page << "    \"p" << index << "\":\n" << pictures[index] << (index + 1 < pictures.size() ? ",\n" : "\n");
    }
    page << "  }\n};\n";
    if (!replaceFile(pagePath, page.str())) {
        *error = "cannot write " + pagePath;
        return false;
    }
    return true;
}

PageSummary pageSummaryOf(const std::string& page)
{
    PageSummary summary;
    const auto value = [&](const std::string& key) {
        const std::string opens = "\"" + key + "\": \"";
        const std::size_t at = page.find(opens);
        return at == std::string::npos
                   ? std::string()
                   : page.substr(at + opens.size(), page.find('"', at + opens.size()) - at - opens.size());
    };
    summary.drawnWith =
        value("renderer") + ", " + value("gl") + ", " + value("toolkit") + ", apitrace " + value("apitrace");
    std::istringstream lines(unwrapped(page));
    for (std::string line; std::getline(lines, line);) {
        // A row's call and what is said of it, without what the toolkit made of it or the pictures:
        // each on a line of its own, "call" first.
        const std::size_t text = line.find_first_not_of(' ');
        const std::string field = text == std::string::npos ? "" : line.substr(text);
        if (field.rfind("\"call\": ", 0) == 0) {
            summary.calls.push_back(field);
        } else if (field.rfind("\"what\": ", 0) == 0 && !summary.calls.empty()) {
            summary.calls.back() += " " + field;
        } else if (field.rfind("\"source\": ", 0) == 0) {
            summary.sources.push_back(field);
            summary.sourced = summary.sourced || field != "\"source\": \"\",";
        }
        if (line.find("\"width\": ") != std::string::npos) {
            summary.size = line;
        }
    }
    return summary;
}

namespace {

// A page's text with apitrace's call numbers counted from the frame's first call: how many
// frames the program drew before SPACE was pressed differs from run to run, and moves them all.
std::string fromTheFramesStart(const std::string& page)
{
    static const std::regex first("\"first\": ([0-9]+)");
    std::smatch found;
    std::string text = unwrapped(page);
    if (!std::regex_search(text, found, first)) {
        return text;
    }
    const long long start = std::stoll(found[1].str());
    static const std::regex number("(\"first\": |\"last\": |\n {8}\")([0-9]+)");
    std::string out;
    auto from = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        out.append(from, (*it)[0].first);
        out += (*it)[1].str() + std::to_string(std::stoll((*it)[2].str()) - start);
        from = (*it)[0].second;
    }
    out.append(from, text.cend());
    return out;
}

} // namespace

std::string pageDifference(const std::string& committed, const std::string& fresh, bool* wholly)
{
    const PageSummary was = pageSummaryOf(committed), is = pageSummaryOf(fresh);
    *wholly = was.drawnWith == is.drawnWith;
    const auto firstDifference = [](const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    const char* what) -> std::string {
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string was = i < a.size() ? a[i] : "(none)", is = i < b.size() ? b[i] : "(none)";
            if (was != is) {
                // Around the first character that differs: a line of pictures is long.
                std::size_t at = 0;
                while (at < was.size() && at < is.size() && was[at] == is[at]) {
                    ++at;
                }
                const std::size_t from = at > 80 ? at - 80 : 0;
                const auto around = [&](const std::string& line) {
                    return (from > 0 ? "..." : "") + line.substr(from, 160) + (line.size() > from + 160 ? "..." : "");
                };
                return std::string(what) + " " + std::to_string(i + 1) + " reads\n    " + around(was) +
                       "\nbut the program now makes\n    " + around(is);
            }
        }
        return "";
    };
    if (is.calls.empty()) {
        return "the fresh page's data has no rows";
    }
    if (*wholly) {
        return firstDifference(linesOf(fromTheFramesStart(committed)), linesOf(fromTheFramesStart(fresh)), "line");
    }
    if (std::string calls = firstDifference(was.calls, is.calls, "row"); !calls.empty()) {
        return calls;
    }
    if (is.sourced) {
        if (std::string sources = firstDifference(was.sources, is.sources, "row"); !sources.empty()) {
            return sources;
        }
    }
    return was.size == is.size ? "" : "the buffers were " + was.size + "\nbut are now " + is.size;
}
