// SPDX-License-Identifier: MIT
// A private Xvfb for one test process: started on a free display, gone when the process ends.
// Tests never fall back to the user's DISPLAY.
#pragma once

#include <string>

#include <vector>

// Starts a server (24-bit screen, no TCP, plus any extra options) and waits until it accepts
// clients. Returns its display name (":N"), or an empty string with the reason in *error.
std::string startPrivateXvfb(std::string* error, const std::vector<std::string>& extraOptions = {});

// Stops every server that startPrivateXvfb started.
void stopPrivateXvfb();
