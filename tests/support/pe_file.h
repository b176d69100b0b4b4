// SPDX-License-Identifier: MIT
// Reading what Explorer reads of a Windows program, from its bytes: the PE header's subsystem,
// the version resource's texts and fixed numbers, and whether a text is in it (the manifest).
#pragma once

#include <cstdint>
#include <string>

// The PE header's subsystem field: 2 for a GUI program, 3 for a console one; -1 if not a PE file.
int peSubsystem(const std::string& exe);

// A text of the version resource ("FileVersion"), as the resource holds it in UTF-16; "" when
// there is none.
std::string versionText(const std::string& exe, const std::string& key);

// The version resource's fixed information: the four numbers (three of the release, a fourth)
// and the flags; found false when there is none.
struct FixedVersion {
    bool found = false;
    std::uint32_t major = 0, minor = 0, patch = 0, fourth = 0;
    std::uint32_t flags = 0; // 0x2 marks a pre-release
};
FixedVersion fixedVersion(const std::string& exe);
