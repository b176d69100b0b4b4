// SPDX-License-Identifier: MIT
// A private Xvfb for one test process: started on a free display, gone when the process ends.
#include "xvfb.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clock.h"

namespace {

std::vector<pid_t> serverPids;
constexpr int startTimeoutMs = 10000;

} // namespace

namespace {

// Ends one server: SIGTERM, then SIGKILL if it has not gone within two seconds, and reaps it.
void stopServer(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 2000, 10, nullptr, 0)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

} // namespace

std::string startPrivateXvfb(std::string* error, const std::vector<std::string>& extraOptions)
{
    error->clear();
    int ready[2];
    if (pipe(ready) != 0) {
        *error = "pipe failed";
        return "";
    }
    // The server's command line is made before the fork: the child of a process with threads
    // may call only async-signal-safe functions. It listens on Linux's abstract socket only,
    // which clients find first: no socket file, and so no /tmp/.X11-unix, outside the build folder.
    std::vector<std::string> words = {
        "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-nolisten",
        "unix", "-noreset"};
    words.insert(words.end(), extraOptions.begin(), extraOptions.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        close(ready[0]);
        close(ready[1]);
        *error = "cannot open /dev/null";
        return "";
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        close(devNull);
        *error = "fork failed";
        return "";
    }
    if (pid == 0) {
        // The server goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        // No pipe of the test's may stay open in the server: CTest waits for them to close.
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        close(ready[0]);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(devNull);
    close(ready[1]);

    // Xvfb writes the display number and a line end once it accepts clients.
    std::string number;
    pollfd waitFor{ready[0], POLLIN, 0};
    const long long deadline = monotonicNs() + static_cast<long long>(scaledDeadlineMs(startTimeoutMs)) * 1000000LL;
    while (true) {
        const long long leftMs = (deadline - monotonicNs()) / 1000000LL;
        if (leftMs <= 0 || poll(&waitFor, 1, static_cast<int>(leftMs)) <= 0) {
            *error = "Xvfb did not report a display within " + std::to_string(scaledDeadlineMs(startTimeoutMs) / 1000) +
                     " s (is it installed? scripts/setup.sh)";
            break;
        }
        char c = 0;
        const ssize_t got = read(ready[0], &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            *error = "Xvfb ended before it was ready (is it installed? scripts/setup.sh)";
            break;
        }
        if (c == '\n') {
            break;
        }
        number += c;
    }
    close(ready[0]);
    if (!error->empty() || number.empty()) {
        // Only this server: others this process started may still be in use.
        stopServer(pid);
        if (error->empty()) {
            *error = "Xvfb reported no display";
        }
        return "";
    }
    serverPids.push_back(pid);
    return ":" + number;
}

void stopPrivateXvfb()
{
    for (const pid_t pid : serverPids) {
        stopServer(pid);
    }
    serverPids.clear();
}
