// A private Xvfb for one test process: started on a free display, gone when the process ends.
// Tests never fall back to the user's DISPLAY.
#pragma once

#include <string>

// Starts the server (24-bit screen, no TCP) and waits until it accepts clients. Returns its
// display name (":N"), or an empty string with the reason in *error.
std::string startPrivateXvfb(std::string* error, const std::string& extraOption = "");

// Stops the server that startPrivateXvfb started, if any.
void stopPrivateXvfb();
