// SPDX-License-Identifier: MIT
// The standard streams: made safe to use before the toolkit starts, and the one error line.
#include "app/streams.h"

#include <iostream>

#ifdef _WIN32
#include <cstdio>

#include <windows.h>
#else
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>
#endif

void initStandardStreams()
{
#ifdef _WIN32
    // A Windows GUI program has a standard output only when whoever started it redirected it
    // (teapot-stencil.exe > out.txt). Started from a console without that, it attaches to the
    // console, so the error line shows there; started from Explorer it has none, and the C
    // runtime drops what is written to the missing stream.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool redirected = output != nullptr && output != INVALID_HANDLE_VALUE;
    if (!redirected && AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        FILE* console = std::freopen("CONOUT$", "w", stdout);
        (void)console; // on failure stdout stays missing, as without a console
    }
#else
    // A process started with, say, >&- has no file descriptor 1, and the next file the program
    // opens gets that number: with the X connection there, the error line and any library's
    // messages would be written into the X protocol stream. open() takes the lowest free
    // number, so filling the closed ones in order puts each on its own number.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            const int nullDevice = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            (void)nullDevice; // the lowest free number, which is descriptor; nothing to do if it fails
        }
    }
#endif
}

void printErrorLine(const char* line)
{
#ifndef _WIN32
    // A pipe whose reader has exited answers the write with SIGPIPE, which would end the
    // program. The signal is ignored for this write only, so the toolkit's X connection keeps
    // the default and a lost X server still ends the program as the toolkit decides.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
#endif
    std::cout << line << std::endl;
    // A lost line leaves the stream failed; nothing reads that state, so the next line may try.
    std::cout.clear();
#ifndef _WIN32
    sigaction(SIGPIPE, &previous, nullptr);
#endif
}
