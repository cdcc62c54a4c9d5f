#pragma once
// A program run as a child process of the test, its standard output (and, when asked, its
// standard error) on a pipe; killed with SIGKILL if it is still running when the test ends.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ChildProcess {
    pid_t pid = -1;
    int out = -1;

    // `environment` ("NAME=value" each): the whole environment of the child; empty: the test's.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
               bool withStandardError = false);
    // Reads standard output until a line arrives or the child closes it.
    std::string readLine();
    // Reads standard output until the child closes it.
    std::string readAll();
    // Waits (deadline) for the child to end; its wait status, or -1 when it did not end in time.
    int wait(std::chrono::milliseconds timeout);
    ~ChildProcess();
};

}  // namespace testsupport
