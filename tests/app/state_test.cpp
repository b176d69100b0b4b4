// SPDX-License-Identifier: MIT
// The application state the tests put back before each test is the whole of it: a variable added
// to src/app/state.h and not to the tests' list would carry one test's changes into the next.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_state.h"

namespace {

// The names of the variables a header declares extern, in their order, whatever their type
// (qualified, a pointer, a class, several words) and whether they are arrays or several to a line.
std::vector<std::string> declaredVariables(const std::string& header)
{
    std::vector<std::string> names;
    const std::regex declaration(R"(^\s*extern\s+([^;(]*);)");
    const std::regex declarator(R"(([A-Za-z_][A-Za-z0-9_]*)\s*(\[[^\]]*\]\s*)*(=[^,]*)?$)");
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, declaration)) {
            continue;
        }
        // The type's words and the first name, then each further name after a comma.
        std::istringstream parts(match[1].str());
        for (std::string part; std::getline(parts, part, ',');) {
            std::smatch name;
            if (std::regex_search(part, name, declarator)) {
                names.push_back(name[1]);
            }
        }
    }
    return names;
}

} // namespace

TEST(StateTest, DeclarationsOfEveryKindAreFound)
{
    const struct {
        const char* declaration;
        std::vector<std::string> names;
    } cases[] = {
        {"extern bool stencilFlag; // a comment", {"stencilFlag"}},
        {"extern void* font;", {"font"}},
        {"extern const char* title;", {"title"}},
        {"extern std::string label;", {"label"}},
        {"extern unsigned int frames;", {"frames"}},
        {"extern int history[16];", {"history"}},
        {"extern float mouseX, mouseY;", {"mouseX", "mouseY"}},
        {"  extern const unsigned char* const glyphs[2][3];", {"glyphs"}},
        {"int notExtern;", {}},
        {"extern void function(int argument);", {}},
    };
    for (const auto& declared : cases) {
        EXPECT_EQ(declaredVariables(declared.declaration), declared.names) << declared.declaration;
    }
}

TEST(StateTest, TheTestsResetEveryVariableTheStateDeclares)
{
    std::ifstream header(TEAPOT_SOURCE_DIR "/src/app/state.h");
    ASSERT_TRUE(header) << "cannot read src/app/state.h";
    const std::vector<std::string> declared =
        declaredVariables(std::string(std::istreambuf_iterator<char>(header), std::istreambuf_iterator<char>()));
    EXPECT_GE(declared.size(), 11U) << "src/app/state.h should declare the program's state";
    EXPECT_EQ(programStateNames(), declared)
        << "tests/support/program_state.cpp should list every variable of src/app/state.h, in its order";
}
