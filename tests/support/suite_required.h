// SPDX-License-Identifier: MIT
// Skipping a test whose toolchain or server is missing, except where a suite must run: CI sets
// TEAPOT_REQUIRE_SUITES, and there a test that would be skipped fails, saying why, so a stage
// that exists to run a suite cannot pass having run none of it.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

inline bool suitesRequired()
{
    const char* required = std::getenv("TEAPOT_REQUIRE_SUITES");
    return required != nullptr && *required != '\0' && std::string(required) != "0";
}

// In a test body or a fixture's SetUp: skips (or, where suites are required, fails) the test.
#define TEAPOT_SKIP_UNLESS_REQUIRED(reason)                                                                            \
    do {                                                                                                               \
        if (suitesRequired()) {                                                                                        \
            FAIL() << (reason) << " (TEAPOT_REQUIRE_SUITES is set, so this test must run, not be skipped)";            \
        }                                                                                                              \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (false)
