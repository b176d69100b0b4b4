// SPDX-License-Identifier: MIT
// Reading what Explorer reads of a Windows program, from its bytes: the PE header's subsystem,
// the version resource's texts and fixed numbers, and whether a text is in it (the manifest).
#include "pe_file.h"

#include <cstring>

namespace {

unsigned byteAt(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// How a text is stored in a Windows version resource: UTF-16, little-endian.
std::string utf16(const std::string& ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

} // namespace

int peSubsystem(const std::string& exe)
{
    if (exe.size() < 0x40 || exe.compare(0, 2, "MZ") != 0) {
        return -1;
    }
    const std::size_t pe =
        byteAt(exe, 0x3c) | byteAt(exe, 0x3d) << 8U | byteAt(exe, 0x3e) << 16U | byteAt(exe, 0x3f) << 24U;
    // The signature, the 20-byte file header, then the optional header with the subsystem at 68.
    const std::size_t subsystem = pe + 4 + 20 + 68;
    if (subsystem + 2 > exe.size() || exe.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        return -1;
    }
    return static_cast<int>(byteAt(exe, subsystem) | byteAt(exe, subsystem + 1) << 8U);
}

std::string versionText(const std::string& exe, const std::string& key)
{
    // The value follows its key after the zero padding that aligns it, and ends with a zero
    // character.
    std::size_t at = exe.find(utf16(key));
    if (at == std::string::npos) {
        return "";
    }
    for (at += utf16(key).size(); at < exe.size() && exe[at] == '\0';) {
        ++at;
    }
    std::string text;
    for (; at + 1 < exe.size() && (exe[at] != '\0' || exe[at + 1] != '\0'); at += 2) {
        text += exe[at];
    }
    return text;
}

FixedVersion fixedVersion(const std::string& exe)
{
    FixedVersion version;
    // VS_FIXEDFILEINFO begins with its signature, 0xFEEF04BD.
    constexpr std::size_t fixedInfoSize = 52; // thirteen 32-bit words
    const std::size_t fixed = exe.find(std::string("\xBD\x04\xEF\xFE", 4));
    if (fixed == std::string::npos || fixed + fixedInfoSize > exe.size()) {
        return version;
    }
    const auto word = [&](std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, exe.data() + fixed + 4 * index, 4);
        return value;
    };
    version.found = true;
    version.major = word(2) >> 16;
    version.minor = word(2) & 0xFFFF;
    version.patch = word(3) >> 16;
    version.fourth = word(3) & 0xFFFF;
    version.flags = word(7);
    return version;
}
