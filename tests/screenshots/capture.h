// SPDX-License-Identifier: MIT
// The pictures of the program for its documentation: the real binary on a private Xvfb,
// driven by real X input, each window grabbed from the server as a person would see it.
#pragma once

#include <string>
#include <vector>

// The file beside the pictures that names the GL renderer which drew them.
extern const char* const rendererFileName;

// The file names captureScreenshots writes, in the order it writes them.
const std::vector<std::string>& screenshotNames();

// Writes every picture into `folder`. Returns false with the reason in *error.
bool captureScreenshots(const std::string& binary, const std::string& shim, const std::string& folder,
                        std::string* error);
