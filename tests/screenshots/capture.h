// SPDX-License-Identifier: MIT
// The pictures of the program for its documentation: the real binary on a private Xvfb,
// driven by real X input, each window grabbed from the server as a person would see it.
#pragma once

#include <string>
#include <vector>

// The file beside the pictures that names the GL renderer which drew them.
extern const char* const rendererFileName;

// The file beside the pictures that holds the depth complexity picture's table, as Markdown:
// each count of the teapot's surfaces under a pixel, its colour in the picture, and how many
// pixels have it.
extern const char* const complexityTableName;
std::string depthComplexityTable(const std::vector<int>& histogram);

// The lesson's depth complexity table: the lines between its marker lines in `lesson`, and the
// lesson with them replaced by `table` (false when the markers are missing).
bool complexitySection(const std::string& lesson, std::string* section);
bool withComplexityTable(const std::string& lesson, const std::string& table, std::string* written);

// The file names captureScreenshots writes, in the order it writes them.
const std::vector<std::string>& screenshotNames();

// Writes every picture into `folder`. Returns false with the reason in *error.
bool captureScreenshots(const std::string& binary, const std::string& shim, const std::string& folder,
                        std::string* error);
