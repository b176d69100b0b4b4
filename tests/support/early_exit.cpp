// SPDX-License-Identifier: MIT
// Linked into every GoogleTest binary with --wrap=exit: a test whose process is ended by a call
// of exit() (the program's own ESC, a key bound to exit by mistake) while the test still runs
// fails, saying so, where it would otherwise end its process with the status given and, at
// status 0, pass.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {

[[noreturn]] void __real_exit(int status);
[[noreturn]] void __wrap_exit(int status)
{
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    if (running == nullptr) {
        __real_exit(status);
    }
    (void)std::fprintf(stderr,
                       "\n[  FAILED  ] %s.%s: exit(%d) was called while the test ran, which ends the test process "
                       "before the test is over; a test whose process ends early fails\n",
                       running->test_suite_name(), running->name(), status);
    (void)std::fflush(nullptr);
    _exit(1);
}

} // extern "C"
