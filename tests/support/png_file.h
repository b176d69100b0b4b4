// SPDX-License-Identifier: MIT
// PNG files of RGBA pictures: written so a person can look at what a test saw, read to compare
// with the pictures the project keeps, and the folder where tests put them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rows top to bottom, four bytes a pixel. Returns false when the file cannot be written.
// `quickly`: compressed less and sooner, for a picture a person looks at once (what a check
// saw), never for one the project keeps.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              bool quickly = false);

// Reads an 8-bit PNG of any colour type as RGBA. Returns false when it cannot.
bool readPng(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgba);

// Where tests put pictures: $TEAPOT_TEST_ARTIFACTS, else the system's temporary folder.
std::string artifactPath(const std::string& fileName);
