// SPDX-License-Identifier: MIT
// Whether the code is built with AddressSanitizer: GCC says so by __SANITIZE_ADDRESS__, Clang
// (Debian 12's 14) only through __has_feature. TEAPOT_WITH_ASAN is 1 or 0.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TEAPOT_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEAPOT_WITH_ASAN 1
#endif
#endif
#ifndef TEAPOT_WITH_ASAN
#define TEAPOT_WITH_ASAN 0
#endif
