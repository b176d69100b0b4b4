// SPDX-License-Identifier: MIT
// The frame page's data (docs/frame/): one recorded stencil-fill frame, call by call, with the
// colour, depth and stencil buffers as they stand after each call, read from the real program's
// GL state by replaying its trace (glretrace's state dumps), as one JavaScript file the page
// loads from the disk.
#include "frame_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
    const std::size_t image = framebuffer == std::string::npos ? framebuffer : dump.find("\"" + name + "\": {", framebuffer);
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

// Pixels as a PNG, in memory: `channels` bytes a pixel (1 grey, 3 RGB), rows from the top.
std::string encodedPng(int width, int height, int channels, const std::vector<std::uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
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

// The buffers after call `call` of the trace, replayed by glretrace on `display`; its GL's names
// into *drawer.
bool dumpBuffers(const std::string& glretrace, const std::string& trace, long long call, const std::string& display,
                 const std::string& folder, Buffers* buffers, Drawer* drawer, std::string* error)
{
    const std::string dumpFile = folder + "/state-" + std::to_string(call) + ".json";
    ProgramRun run;
    run.executable = glretrace;
    run.arguments = {"glretrace", "-D", std::to_string(call), trace};
    run.environment = {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1"};
    run.stdoutPath = dumpFile;
    run.stderrPath = folder + "/glretrace-errors.txt";
    int status = 0;
    const pid_t pid = startProgram(run);
    if (!waitForExit(pid, 60000, &status)) {
        killProgram(pid);
        *error = "glretrace did not dump call " + std::to_string(call) + " within a minute";
        return false;
    }
    if (const std::string end = howItEnds(status); !end.empty()) {
        *error = "glretrace " + end + " dumping call " + std::to_string(call) + ": " + readFile(run.stderrPath);
        return false;
    }
    const std::string dump = readFile(dumpFile);
    removeFile(dumpFile);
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
    if (magic != "Pf" || depthWidth != buffers->width || depthHeight != buffers->height || depth.size() < start + count * 4) {
        *error = "the state dump of call " + std::to_string(call) + " holds no depth image to read";
        return false;
    }
    buffers->depth.resize(count);
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        float value = 0;
        std::memcpy(&value, depth.data() + start + pixel * 4, 4);
        // Read back as a float from the 24-bit buffer: the nearest integer is the stored one.
        buffers->depth[pixel] = static_cast<std::uint32_t>(static_cast<double>(value) * 16777215.0 + 0.5);
    }
    return true;
}

// A string as JavaScript writes one, safe anywhere in a script.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '<' || u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The text of a source line: "src/render/frame.cpp:63" read in the source tree.
std::string sourceLine(const std::string& sourceDir, const std::string& where)
{
    const std::size_t colon = where.rfind(':');
    if (colon == std::string::npos) {
        return "";
    }
    std::ifstream file(sourceDir + "/" + where.substr(0, colon));
    const int wanted = std::atoi(where.c_str() + colon + 1);
    std::string line;
    for (int number = 1; number <= wanted && std::getline(file, line); ++number) {
    }
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

} // namespace

bool writeFramePage(const FrameRecording& recording, const std::vector<CallRow>& rows, const std::string& sourceDir,
                    const std::string& title, const std::string& pagePath, std::string* error)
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
    // Each distinct picture once, by its PNG bytes; the rows name them.
    std::map<std::string, std::string> idOf;
    std::vector<std::string> pictures;
    const auto pictureId = [&](int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
        const std::string png = encodedPng(width, height, channels, pixels);
        const auto known = idOf.find(png);
        if (known != idOf.end()) {
            return known->second;
        }
        const std::string id = "p" + std::to_string(pictures.size());
        idOf[png] = id;
        pictures.push_back("data:image/png;base64," + base64Encoded(png));
        return id;
    };
    struct Shown {
        std::string colour, depth, stencil;
    };
    Drawer drawer;
    Buffers buffers;
    const auto shownOf = [&](const Buffers& b) {
        std::vector<std::uint8_t> depth(b.depth.size() * 3);
        for (std::size_t pixel = 0; pixel < b.depth.size(); ++pixel) {
            depth[pixel * 3] = static_cast<std::uint8_t>(b.depth[pixel] >> 16);
            depth[pixel * 3 + 1] = static_cast<std::uint8_t>(b.depth[pixel] >> 8);
            depth[pixel * 3 + 2] = static_cast<std::uint8_t>(b.depth[pixel]);
        }
        return Shown{pictureId(b.width, b.height, 3, b.colour), pictureId(b.width, b.height, 3, depth),
                     pictureId(b.width, b.height, 1, b.stencil)};
    };
    bool ok = dumpBuffers(glretrace, recording.trace, recording.before, display, folder, &buffers, &drawer, error);
    Shown before = ok ? shownOf(buffers) : Shown{};
    std::ostringstream rowsText;
    Shown current = before;
    for (std::size_t index = 0; ok && index < rows.size(); ++index) {
        const CallRow& row = rows[index];
        Shown after = current;
        if (row.draws) {
            ok = dumpBuffers(glretrace, recording.trace, row.last, display, folder, &buffers, &drawer, error);
            after = ok ? shownOf(buffers) : current;
        }
        rowsText << (index == 0 ? "" : ",\n") << "    {\"number\": " << index + 1 << ", \"call\": " << quoted(row.call)
                 << ", \"madeBy\": " << quoted(row.madeBy) << ", \"madeOf\": " << quoted(row.madeOf)
                 << ", \"what\": " << quoted(row.what) << ", \"colourText\": " << quoted(row.colour)
                 << ", \"depthText\": " << quoted(row.depth) << ", \"stencilText\": " << quoted(row.stencil)
                 << ", \"source\": " << quoted(row.source) << ", \"code\": " << quoted(sourceLine(sourceDir, row.source))
                 << ", \"drawn\": " << (row.draws ? "true" : "false") << ", \"colour\": " << quoted(after.colour)
                 << ", \"depth\": " << quoted(after.depth) << ", \"stencil\": " << quoted(after.stencil) << "}";
        current = after;
    }
    stopPrivateXvfb();
    std::filesystem::remove_all(folder);
    if (!ok) {
        return false;
    }
    std::ostringstream page;
    page << "// The frame page's data, made by make lesson (or make exercise-pictures) from the real program:\n"
         << "// do not edit by hand. Depth is stored as the depth buffer's 24-bit integers, d = red * 65536 +\n"
         << "// green * 256 + blue, window depth d / 16777215; stencil as its values, a grey level each.\n"
         << "window.teapotFrame = {\n"
         << "  \"title\": " << quoted(title) << ",\n"
         << "  \"renderer\": " << quoted(drawer.renderer) << ",\n"
         << "  \"gl\": " << quoted(drawer.version) << ",\n"
         << "  \"toolkit\": " << quoted(recording.toolkit) << ",\n"
         << "  \"apitrace\": " << quoted(recording.apitrace) << ",\n"
         << "  \"width\": " << buffers.width << ", \"height\": " << buffers.height << ",\n"
         << "  \"before\": {\"colour\": " << quoted(before.colour) << ", \"depth\": " << quoted(before.depth)
         << ", \"stencil\": " << quoted(before.stencil) << "},\n"
         << "  \"rows\": [\n"
         << rowsText.str() << "\n  ],\n"
         << "  \"pictures\": {\n";
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        page << "    \"p" << index << "\": " << quoted(pictures[index]) << (index + 1 < pictures.size() ? ",\n" : "\n");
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
        return at == std::string::npos ? std::string() : page.substr(at + opens.size(), page.find('"', at + opens.size()) - at - opens.size());
    };
    summary.drawnWith = value("renderer") + ", " + value("gl") + ", " + value("toolkit") + ", apitrace " + value("apitrace");
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // A row's call and what is said of it, without what the toolkit made of it or the pictures.
        const std::size_t call = line.find("\"call\": ");
        const std::size_t madeOf = line.find(", \"madeOf\": ");
        const std::size_t what = line.find(", \"what\": ");
        const std::size_t drawn = line.find(", \"drawn\": ");
        if (call != std::string::npos && madeOf != std::string::npos && what != std::string::npos &&
            drawn != std::string::npos) {
            summary.calls.push_back(line.substr(call, madeOf - call) + line.substr(what, drawn - what));
        }
        if (line.find("\"width\": ") != std::string::npos) {
            summary.size = line;
        }
    }
    return summary;
}
