// SPDX-License-Identifier: MIT
// The library preloaded into Wine stands in for dlsym in every library of the process: a
// look-up relative to the caller must still be made for the caller. A probe program asks the
// two kinds, with and without the library preloaded, and must get the same answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "png_file.h"
#include "process.h"

namespace {

std::string probeAnswers(const std::string& preload)
{
    const std::string output = artifactPath("shim-probe-" + std::to_string(getpid()));
    const std::string ended =
        runIntoFile({TEAPOT_SHIM_PROBE, TEAPOT_SHIM_PROBE_LOCAL}, output,
                    preload.empty() ? std::vector<std::string>{"LD_PRELOAD="} : preloading(preload), 10000);
    const std::string printed = readFile(output);
    removeFile(output);
    return ended.empty() ? printed : "it " + ended + ": " + printed;
}

} // namespace

TEST(WineGlShimTest, LooksUpRelativeToTheCallerAsTheCLibraryWould)
{
#if TEAPOT_WITH_ASAN
    // Built with AddressSanitizer, the library cannot be preloaded into a program without it
    // (the sanitizer's runtime must come first); the plain build's run proves it.
    GTEST_SKIP() << "the shim is built with AddressSanitizer here, and the probe without it";
#endif
    ASSERT_EQ(probeAnswers(""), "2 3\n") << "the probe itself does not work as expected";
    EXPECT_EQ(probeAnswers(TEAPOT_WINE_GL_SHIM), "2 3\n")
        << "with the shim preloaded, dlsym(RTLD_NEXT) should still find the next library's function (2) and "
           "dlsym(RTLD_DEFAULT) from a library opened RTLD_LOCAL its own dependency's (3)";
}
