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

std::string startPrivateXvfb(std::string* error, const std::vector<std::string>& extraOptions)
{
    error->clear();
    int ready[2];
    if (pipe(ready) != 0) {
        *error = "pipe failed";
        return "";
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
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
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull < 0) {
            _exit(1);
        }
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> words = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                          "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
        words.insert(words.end(), extraOptions.begin(), extraOptions.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready[1]);
    serverPids.push_back(pid);

    // Xvfb writes the display number and a line end once it accepts clients.
    std::string number;
    pollfd waitFor{ready[0], POLLIN, 0};
    while (true) {
        if (poll(&waitFor, 1, scaledDeadlineMs(startTimeoutMs)) <= 0) {
            *error = "Xvfb did not report a display within 10 s (is it installed? scripts/setup.sh)";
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
        stopPrivateXvfb();
        if (error->empty()) {
            *error = "Xvfb reported no display";
        }
        return "";
    }
    return ":" + number;
}

void stopPrivateXvfb()
{
    for (const pid_t pid : serverPids) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    serverPids.clear();
}
