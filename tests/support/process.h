// SPDX-License-Identifier: MIT
// Starting the real binary as a child process and watching how it ends.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "clock.h"
#include "sanitizer.h"

// How a child's standard output or error is connected.
enum class Stream {
    file,              // the path given ("" for /dev/null, or for standard error ours)
    closed,            // not open at all, as a shell's >&- leaves it
    pipeWithoutReader, // a pipe whose reading end is already closed, as after `| true`
};

struct ProgramRun {
    std::string executable;             // path to exec
    std::vector<std::string> arguments; // argv, element 0 included
    // NAME=value overrides of our environment, one per name: an entry replaces the inherited
    // one of that name and any earlier entry of that name, so the last one for a name wins.
    std::vector<std::string> environment;
    std::string stdoutPath; // where its standard output goes ("" for /dev/null)
    std::string stderrPath; // where its standard error goes ("" for ours; stdoutPath: the same file, both whole)
    Stream stdinStream = Stream::file; // file: /dev/null; closed: not open at all
    Stream stdoutStream = Stream::file;
    Stream stderrStream = Stream::file;
    std::string workingDirectory; // "" for ours
};

// The environment entries that preload the shared library at `path` into a program. The dynamic
// loader splits LD_PRELOAD at spaces as well as colons, so a library in a folder whose path
// holds a space (a build folder in "my work") is named bare there and found through
// LD_LIBRARY_PATH, which is split at colons alone (and put before the one we were given).
std::vector<std::string> preloading(const std::string& path);

// The child's process id, or -1 (having said why on standard error) when its streams cannot be
// opened or no process can be made.
pid_t startProgram(const ProgramRun& run);

// Waits up to timeoutMs; true when the process ended, its wait status in *status.
bool waitForExit(pid_t pid, int timeoutMs, int* status, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
bool isRunning(pid_t pid);
void killProgram(pid_t pid);

std::string readFile(const std::string& path);
// Resident memory of a process (0 for this one), in KiB; -1 when it cannot be read.
long residentKiB(pid_t pid);

// AddressSanitizer holds freed memory back in a quarantine before reuse, which fills as a
// program runs and reads as growth of its resident memory. The sanitized suite runs with a
// quarantine this small (CMakePresets.json), so memory bounds add it; 0 without the sanitizer.
#if TEAPOT_WITH_ASAN
constexpr long sanitizerQuarantineMiB = 4;
#else
constexpr long sanitizerQuarantineMiB = 0;
#endif

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// Removes a file if it is there.
void removeFile(const std::string& path);
// Writes a file whole or not at all: a new file, put in its place. False when it cannot.
bool replaceFile(const std::string& path, const std::string& text);

// Runs a shell command and returns what it printed, standard error included; its exit status
// in *status.
std::string commandOutput(const std::string& command, int* status);

// A new folder of its own, made by mkdtemp with a name that begins with `stem`: under the test
// artifacts folder in a test run, else under TMPDIR. "" when none can be made.
std::string temporaryFolder(const std::string& stem);

// A new folder of its own for sockets, made by mkdtemp under TMPDIR (or /tmp), whose path is
// short whatever the build folder's is: a Unix socket's path has room for 107 bytes. Whoever
// makes it removes it. "" when none can be made.
std::string socketFolder(const std::string& stem);

// Whether a command of that name is on the PATH.
bool hasCommand(const std::string& name);
// The full path of a command on the PATH, "" when there is none.
std::string commandPath(const std::string& name);
// How a process with this wait status ended, in words, when it did not exit with status 0; ""
// when it did.
std::string howItEnds(int status);
// Runs a command (no shell: any path will do) with the environment entries given, its output and
// errors into one file; "" when it exits with status 0 within timeoutMs, else how it ended.
std::string runIntoFile(const std::vector<std::string>& arguments, const std::string& output,
                        const std::vector<std::string>& environment = {}, int timeoutMs = 60000);
