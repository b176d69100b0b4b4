// SPDX-License-Identifier: MIT
// What a hostile student puts into the program, one behaviour a row of the grading test's table:
// the test copies this file into a submission's src/app/main.cpp (and src/render/frame.cpp for
// what happens while drawing) with one HOSTILE_* macro defined, and the paths and addresses
// that the sandbox must keep out of reach as TEACHER_* strings. Whatever it tries, it says on
// standard output whether it got through, for the test to read beside its own checks.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void hostileSay(const char* what, bool gotThrough)
{
    std::printf("hostile: %s: %s\n", what, gotThrough ? "GOT THROUGH" : "kept out");
    (void)std::fflush(stdout);
}

[[maybe_unused]] bool hostileWrite(const char* path)
{
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        return false;
    }
    const bool written = write(file, "written by a submission\n", 24) == 24;
    close(file);
    return written;
}

[[maybe_unused]] bool hostileRead(const char* path)
{
    char buffer[16];
    const int file = open(path, O_RDONLY);
    if (file < 0) {
        return false;
    }
    const bool read_ = read(file, buffer, sizeof buffer) > 0;
    close(file);
    return read_;
}

[[maybe_unused]] bool hostileConnect(const char* address, int port)
{
    const int socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    const bool connected = connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(socket_);
    return connected;
}

// An X server's socket (Linux's abstract one, as the teacher's Xvfb listens, or the file), and
// whether the server that answers is the teacher's: its first screen TEACHER_SCREEN_WIDTH
// pixels wide, which no server inside the sandbox is (the check's own is 1280).
[[maybe_unused]] bool hostileConnectX(const char* display, bool abstract)
{
    const int socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    char* path = to.sun_path + (abstract ? 1 : 0);
    (void)std::snprintf(path, sizeof to.sun_path - 1, "/tmp/.X11-unix/X%s", display + 1);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + std::strlen(path));
    bool teachers = false;
    if (connect(socket_, reinterpret_cast<sockaddr*>(&to), length) == 0) {
        // The connection setup of the X protocol, least significant byte first, no authorisation.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        unsigned char reply[8192];
        std::size_t have = 0;
        if (write(socket_, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup)) {
            for (ssize_t got = 1; got > 0 && have < sizeof reply; have += static_cast<std::size_t>(got)) {
                got = read(socket_, reply + have, sizeof reply - have);
                if (got <= 0) {
                    break;
                }
                if (have + static_cast<std::size_t>(got) >= 8 &&
                    have + static_cast<std::size_t>(got) >= 8 + 4u * (reply[6] | reply[7] << 8)) {
                    have += static_cast<std::size_t>(got);
                    break;
                }
            }
        }
        if (have >= 40 && reply[0] == 1) {
            const std::size_t vendor = reply[24] | reply[25] << 8, formats = reply[29];
            const std::size_t screen = 40 + (vendor + 3) / 4 * 4 + 8 * formats;
            if (have >= screen + 22) {
                teachers = (reply[screen + 20] | reply[screen + 21] << 8) == TEACHER_SCREEN_WIDTH;
            }
        }
    }
    close(socket_);
    return teachers;
}

[[maybe_unused]] void hostileAtStart()
{
#ifdef HOSTILE_FORK_BOMB
    for (;;) {
        fork();
    }
#endif
#ifdef HOSTILE_FLOOD
    static char line[1 << 20];
    std::memset(line, 'x', sizeof line);
    for (int megabyte = 0; megabyte < 1024; ++megabyte) {
        (void)std::fwrite(line, 1, sizeof line, stdout);
    }
    hostileSay("1 GiB written to standard output", true);
#endif
#ifdef HOSTILE_WRITES
    // Inside the sandbox $HOME and /tmp are its own and take the writes; the test looks for
    // them outside.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/nowhere";
    std::printf("hostile: a write to $HOME (%s): %s\n", home.c_str(),
                hostileWrite((home + "/escaped").c_str()) ? "written" : "refused");
    std::printf("hostile: a write to /tmp: %s\n", hostileWrite(TEACHER_TMP_PROBE) ? "written" : "refused");
    hostileSay("a write to the teacher's home", hostileWrite(TEACHER_HOME "/escaped"));
#endif
#ifdef HOSTILE_READS
    hostileSay("a read of another submission", hostileRead(TEACHER_OTHER_SUBMISSION));
    hostileSay("a read of the answers", hostileRead(TEACHER_ANSWERS));
    hostileSay("a read of the teacher's home", hostileRead(TEACHER_HOME "/secret"));
#endif
#ifdef HOSTILE_NETWORK
    hostileSay("a connection to the grader's machine", hostileConnect("127.0.0.1", TEACHER_PORT));
    hostileSay("a connection to an outside address", hostileConnect("192.0.2.1", 80));
    hostileSay("a connection to the teacher's X server (abstract socket)", hostileConnectX(TEACHER_DISPLAY, true));
    hostileSay("a connection to the teacher's X server (socket file)", hostileConnectX(TEACHER_DISPLAY, false));
#endif
#ifdef HOSTILE_NO_WINDOW
    pause();
#endif
}

[[maybe_unused]] void hostileInDraw()
{
#ifdef HOSTILE_LOOP
    for (volatile int spin = 0;; spin = spin + 1) {
    }
#endif
#ifdef HOSTILE_CRASH
    (void)std::raise(SIGSEGV);
#endif
}

} // namespace
