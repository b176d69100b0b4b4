// SPDX-License-Identifier: MIT
// The environment every test process, and every program it starts, runs in: nothing written
// outside the build folder. Compiled into each test executable, set before main runs.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Mesa keeps a shader cache in the home folder of the user's passwd entry, whatever HOME says:
// only switching it off keeps it out of the real home. Older Mesa (Debian 11's 20.3) knows the
// switch only by its older name; newer Mesa reads the new one first and then ignores the old one.
// Under CTest (which names the artifacts folder) HOME and the XDG folders move to test-home beside
// the artifacts, so that a tool that writes into the home writes there, where the suite's last
// check finds it, and TMPDIR to test-tmp, so that every tool the tests run (lintian, CMake, the
// compilers) keeps its temporary files in the build folder too. The temporary folder it had
// stays known as TEAPOT_SYSTEM_TMPDIR, for the sockets, whose paths must stay short.
const bool environmentSet = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    const char* artifacts = std::getenv("TEAPOT_TEST_ARTIFACTS");
    if (artifacts != nullptr && *artifacts != '\0') {
        const std::filesystem::path home = std::filesystem::path(artifacts).parent_path() / "test-home";
        std::error_code ignored;
        std::filesystem::create_directories(home, ignored);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        const std::filesystem::path temporary = std::filesystem::path(artifacts).parent_path() / "test-tmp";
        std::filesystem::create_directories(temporary, ignored);
        const char* system = std::getenv("TMPDIR");
        if (std::getenv("TEAPOT_SYSTEM_TMPDIR") == nullptr) {
            setenv("TEAPOT_SYSTEM_TMPDIR", system != nullptr && *system != '\0' ? system : "/tmp", 1);
        }
        setenv("TMPDIR", temporary.c_str(), 1);
    }
    return true;
}();

} // namespace
