// SPDX-License-Identifier: MIT
// PNG files of RGBA pictures: written so a person can look at what a test saw, read to compare
// with the pictures the project keeps, and the folder where tests put them.
#include "png_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <png.h>

// Encodes and decodes RGBA pictures through libpng and builds the paths tests save them under.
// Writing goes row by row through the interface whose errors arrive by longjmp; reading uses the
// simplified one, whose calls return zero on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba, bool quickly)
{
    // Checked before fopen truncates an existing file; 400 x 300 needs at least 480000 bytes, and
    // any beyond that are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // A libpng error below jumps back here with a nonzero value, so written stays false and the
    // cleanup still runs.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (quickly) {
            png_set_compression_level(png, 1);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        }
        png_write_info(png, info);
        for (int row = 0; row < height; ++row) {
            png_write_row(png, rgba.data() + static_cast<std::size_t>(row) * width * 4);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even after a failed encoding; its flush can
    // also fail.
    return std::fclose(file) == 0 && written;
}

bool readPng(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    // On failure rgba is already resized, while width and height keep their old values.
    if (png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

std::string artifactPath(const std::string& fileName)
{
    const char* folder = std::getenv("TEAPOT_TEST_ARTIFACTS");
    std::filesystem::path base =
        folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    // With an error code a folder that cannot be created throws nothing here.
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    return (base / fileName).string();
}
