// SPDX-License-Identifier: MIT
// What a child started by startProgram finds in its environment: ours, with one entry for each
// name the run overrides, holding the last value given for it.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "png_file.h"
#include "process.h"

namespace {

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> inherited; // set in our environment first
    std::vector<std::string> overrides;
    std::vector<std::string> expected; // the child's entries that begin with TEAPOT_PROBE
};

const EnvironmentCase environmentCases[] = {
    {"InheritedOnly", {"TEAPOT_PROBE=ours"}, {}, {"TEAPOT_PROBE=ours"}},
    {"Overridden", {"TEAPOT_PROBE=ours"}, {"TEAPOT_PROBE=theirs"}, {"TEAPOT_PROBE=theirs"}},
    {"OverriddenTwiceTheLastWins",
     {"TEAPOT_PROBE=ours"},
     {"TEAPOT_PROBE=first", "TEAPOT_PROBE=second"},
     {"TEAPOT_PROBE=second"}},
    {"AddedTwiceTheLastWins", {}, {"TEAPOT_PROBE=first", "TEAPOT_PROBE=second"}, {"TEAPOT_PROBE=second"}},
    {"ANameThatIsAPrefixOfAnother",
     {"TEAPOT_PROBE=ours", "TEAPOT_PROBEX=oursToo"},
     {"TEAPOT_PROBE=theirs"},
     {"TEAPOT_PROBE=theirs", "TEAPOT_PROBEX=oursToo"}},
    {"ANameThatAnotherIsAPrefixOf",
     {"TEAPOT_PROBE=ours", "TEAPOT_PROBEX=oursToo"},
     {"TEAPOT_PROBEX=theirs"},
     {"TEAPOT_PROBE=ours", "TEAPOT_PROBEX=theirs"}},
};

// Test names and failure messages show the case by its name.
void PrintTo(const EnvironmentCase& value, std::ostream* out) { *out << value.name; }

class ChildEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {
  protected:
    void TearDown() override
    {
        unsetenv("TEAPOT_PROBE");
        unsetenv("TEAPOT_PROBEX");
    }
};

TEST_P(ChildEnvironmentTest, HoldsOneEntryPerNameWithTheLastValue)
{
    const EnvironmentCase& tested = GetParam();
    for (const std::string& entry : tested.inherited) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    ProgramRun run;
    run.executable = "/usr/bin/env";
    run.arguments = {"/usr/bin/env"};
    run.environment = tested.overrides;
    run.stdoutPath = artifactPath(std::string("child-environment-") + tested.name + "-" + std::to_string(getpid()));
    const pid_t pid = startProgram(run);
    int status = -1;
    ASSERT_TRUE(waitForExit(pid, 10000, &status)) << "env did not end";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "env: wait status " << status;

    std::vector<std::string> probes;
    std::istringstream lines(readFile(run.stdoutPath));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("TEAPOT_PROBE", 0) == 0) {
            probes.push_back(line);
        }
    }
    std::sort(probes.begin(), probes.end());
    EXPECT_EQ(probes, tested.expected);
    removeFile(run.stdoutPath);
}

INSTANTIATE_TEST_SUITE_P(, ChildEnvironmentTest, ::testing::ValuesIn(environmentCases),
                         [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

} // namespace

// A child's standard output and error sent to one file both land there whole, in the order
// written, neither over the other.
TEST(StartProgramTest, OutputAndErrorIntoOneFileKeepBoth)
{
    const std::string folder = temporaryFolder("one-file");
    ASSERT_FALSE(folder.empty());
    ProgramRun run;
    run.executable = "/bin/sh";
    run.arguments = {"sh", "-c", "echo first; echo second >&2; echo third"};
    run.stdoutPath = folder + "/both.txt";
    run.stderrPath = run.stdoutPath;
    int status = -1;
    ASSERT_TRUE(waitForExit(startProgram(run), 5000, &status));
    EXPECT_EQ(readFile(run.stdoutPath), "first\nsecond\nthird\n");
    removeFile(run.stdoutPath);
    rmdir(folder.c_str());
}
