// SPDX-License-Identifier: MIT
// Starting the real binary as a child process and watching how it ends.
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clock.h"

namespace {

// In the child, before exec: makes an open descriptor, opened close-on-exec, the given
// standard one, which does stay open at exec (dup2 clears the flag; a descriptor that is
// already the one asked for, because that number was free, has it cleared here).
void placeOn(int opened, int descriptor)
{
    if (opened == descriptor) {
        fcntl(descriptor, F_SETFD, 0);
    } else if (opened >= 0) {
        dup2(opened, descriptor);
    }
}

// Points descriptor 1 or 2 at a file or at a pipe with no reader; streams to be closed are
// closed once both are set, so that nothing opened here can land on them.
void connectStream(int descriptor, Stream stream, const std::string& path)
{
    if (stream == Stream::file && !path.empty()) {
        placeOn(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), descriptor);
    } else if (stream == Stream::pipeWithoutReader) {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) == 0) {
            close(ends[0]);
            placeOn(ends[1], descriptor);
        }
    }
}

// The environment a child gets: ours, with each name that the run overrides given the value of
// its last override, once.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides)
{
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& override) {
            return nameOf(override) == nameOf(inherited);
        });
        if (!overridden) {
            environment.push_back(inherited);
        }
    }
    for (auto override = overrides.begin(); override != overrides.end(); ++override) {
        const bool overriddenLater = std::any_of(override + 1, overrides.end(), [&](const std::string& later) {
            return nameOf(later) == nameOf(*override);
        });
        if (!overriddenLater) {
            environment.push_back(*override);
        }
    }
    return environment;
}

} // namespace

pid_t startProgram(const ProgramRun& run)
{
    const std::vector<std::string> environment = childEnvironment(run.environment);

    std::vector<char*> argv;
    argv.reserve(run.arguments.size() + 1);
    for (const std::string& argument : run.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        placeOn(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        connectStream(1, run.stdoutStream, run.stdoutPath.empty() ? "/dev/null" : run.stdoutPath);
        connectStream(2, run.stderrStream, run.stderrPath);
        for (auto [descriptor, stream] : {std::pair{1, run.stdoutStream}, {2, run.stderrStream}}) {
            if (stream == Stream::closed) {
                close(descriptor);
            }
        }
        if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execve(run.executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

bool waitForExit(pid_t pid, int timeoutMs, int* status, const char* file, int line)
{
    return waitUntil([&] { return waitpid(pid, status, WNOHANG) == pid; }, timeoutMs, 10, file, line);
}

bool isRunning(pid_t pid)
{
    // WNOWAIT leaves an ended process to be reaped, with its status, by waitForExit.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void killProgram(pid_t pid)
{
    if (pid > 0 && kill(pid, SIGKILL) == 0) {
        waitpid(pid, nullptr, 0);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string commandOutput(const std::string& command, int* status)
{
    // Read through a pipe: no file of a guessable name, and nothing in the command's text but
    // the command itself.
    FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return "popen failed: " + std::string(std::strerror(errno));
    }
    std::string printed;
    char chunk[4096];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        printed.append(chunk, got);
    }
    *status = pclose(pipe);
    return printed;
}

std::string temporaryFolder(const std::string& stem)
{
    const char* artifacts = std::getenv("TEAPOT_TEST_ARTIFACTS");
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path base = artifacts != nullptr && *artifacts != '\0'   ? artifacts
                                       : temporary != nullptr && *temporary != '\0' ? temporary
                                                                                    : "/tmp";
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string pattern = (base / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

bool hasCommand(const std::string& name)
{
    return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

void removeFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

long residentKiB(pid_t pid)
{
    std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long value = -1;
    while (status >> field) {
        if (field == "VmRSS:") {
            status >> value;
            break;
        }
    }
    return value;
}
