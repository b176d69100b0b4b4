// SPDX-License-Identifier: MIT
// The application state the tests put back before each test is the whole of it: a variable added
// to src/app/state.h and not to the tests' list would carry one test's changes into the next.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_state.h"

TEST(StateTest, TheTestsResetEveryVariableTheStateDeclares)
{
    std::ifstream header(TEAPOT_SOURCE_DIR "/src/app/state.h");
    ASSERT_TRUE(header) << "cannot read src/app/state.h";
    std::vector<std::string> declared;
    const std::regex declaration(R"(^extern [A-Za-z_][A-Za-z0-9_]*[ *]+([A-Za-z_][A-Za-z0-9_]*);)");
    for (std::string line; std::getline(header, line);) {
        std::smatch match;
        if (std::regex_search(line, match, declaration)) {
            declared.push_back(match[1]);
        }
    }
    EXPECT_GE(declared.size(), 11U) << "src/app/state.h should declare the program's state";
    EXPECT_EQ(programStateNames(), declared)
        << "tests/support/program_state.cpp should list every variable of src/app/state.h, in its order";
}
