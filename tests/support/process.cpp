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
#include <iostream>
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
// already the one asked for, because that number was free, has it cleared here). Only
// async-signal-safe calls: the child of a threaded process may do nothing else.
void placeOn(int opened, int descriptor)
{
    if (opened == descriptor) {
        fcntl(descriptor, F_SETFD, 0);
    } else if (opened >= 0) {
        dup2(opened, descriptor);
    }
}

// In the parent: the descriptor a child's standard output or error gets, opened close-on-exec
// (-1 for one to be closed, and for standard error left as ours). Says why, and gives -2, when
// it cannot be opened.
int streamDescriptor(Stream stream, const std::string& path, bool isOutput)
{
    int opened = -1;
    if (stream == Stream::file && (isOutput || !path.empty())) {
        const std::string target = path.empty() ? "/dev/null" : path;
        opened = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (opened < 0) {
            std::cerr << "startProgram: cannot open " << target << ": " << std::strerror(errno) << "\n";
            return -2;
        }
    } else if (stream == Stream::pipeWithoutReader) {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            std::cerr << "startProgram: no pipe: " << std::strerror(errno) << "\n";
            return -2;
        }
        close(ends[0]);
        opened = ends[1];
    }
    return opened;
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

std::vector<std::string> preloading(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.find_first_of(" \t\n") == std::string::npos || slash == std::string::npos) {
        return {"LD_PRELOAD=" + path};
    }
    const char* searched = std::getenv("LD_LIBRARY_PATH");
    return {"LD_PRELOAD=" + path.substr(slash + 1),
            "LD_LIBRARY_PATH=" + path.substr(0, slash) +
                (searched != nullptr && *searched != '\0' ? std::string(":") + searched : "")};
}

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

    // Everything the child needs is made here, before the fork: the child of a process with
    // threads (the GL driver's) may call only async-signal-safe functions, and allocates nothing.
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = streamDescriptor(run.stdoutStream, run.stdoutPath, true);
    // Both streams into one file share one description, so that neither writes over the other.
    const bool shared = run.stdoutStream == Stream::file && run.stderrStream == Stream::file &&
                        !run.stdoutPath.empty() && run.stderrPath == run.stdoutPath;
    const int error = shared ? (output >= 0 ? fcntl(output, F_DUPFD_CLOEXEC, 3) : -2)
                             : streamDescriptor(run.stderrStream, run.stderrPath, false);
    const char* const directory = run.workingDirectory.empty() ? nullptr : run.workingDirectory.c_str();
    const char* const executable = run.executable.c_str();
    const bool closeInput = run.stdinStream == Stream::closed, closeOutput = run.stdoutStream == Stream::closed,
               closeError = run.stderrStream == Stream::closed;
    const auto closeOurs = [&] {
        for (const int descriptor : {input, output, error}) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
    };
    if (input < 0 || output == -2 || error == -2) {
        closeOurs();
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        // Started as from a shell: SIGPIPE as the system gives it, whatever ours is.
        static_cast<void>(signal(SIGPIPE, SIG_DFL));
        placeOn(input, 0);
        placeOn(output, 1);
        placeOn(error, 2);
        // Streams to be closed are closed once the others are set, so that nothing lands on them.
        if (closeInput) {
            close(0);
        }
        if (closeOutput) {
            close(1);
        }
        if (closeError) {
            close(2);
        }
        if (directory != nullptr && chdir(directory) != 0) {
            _exit(126);
        }
        execve(executable, argv.data(), envp.data());
        _exit(127);
    }
    closeOurs();
    if (pid < 0) {
        std::cerr << "startProgram: fork failed: " << std::strerror(errno) << "\n";
    }
    return pid;
}

bool waitForExit(pid_t pid, int timeoutMs, int* status, const char* file, int line)
{
    // A start that failed gives no process: waitpid(-1) would reap any child, an X server too.
    if (pid <= 0) {
        return false;
    }
    return waitUntil([&] { return waitpid(pid, status, WNOHANG) == pid; }, timeoutMs, 10, file, line);
}

bool isRunning(pid_t pid)
{
    if (pid <= 0) {
        return false;
    }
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

std::string socketFolder(const std::string& stem)
{
    // The system's temporary folder, short enough for a socket's path wherever the build is.
    const char* system = std::getenv("TEAPOT_SYSTEM_TMPDIR");
    const char* temporary = system != nullptr && *system != '\0' ? system : std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

std::string commandPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

std::string howItEnds(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0 ? "" : "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status)) : "ended oddly";
}

std::string runIntoFile(const std::vector<std::string>& arguments, const std::string& output,
                        const std::vector<std::string>& environment, int timeoutMs)
{
    ProgramRun run;
    run.executable = arguments.front();
    run.arguments = arguments;
    run.environment = environment;
    run.stdoutPath = output;
    run.stderrPath = output;
    const pid_t pid = startProgram(run);
    int status = 0;
    if (!waitForExit(pid, timeoutMs, &status)) {
        killProgram(pid);
        return "did not end within " + std::to_string(timeoutMs / 1000) + " s";
    }
    return howItEnds(status);
}

bool hasCommand(const std::string& name)
{
    return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

void removeFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool replaceFile(const std::string& path, const std::string& text)
{
    const std::string written = path + ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(written.c_str(), path.c_str()) == 0;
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
