/*
 * Spawns a program with its output redirected into a pipe, and lets the test read that pipe and
 * collect the exit status. start() fills in pid and out, which the other members work on, so it
 * has to come first. wait() resets pid once it has reaped the child, which tells the destructor
 * whether there is still a process to kill.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testsupport {

bool ChildProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                         bool withStandardError) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (withStandardError) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    auto pointers = [](const std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (const auto& t : texts) list.push_back(const_cast<char*>(t.c_str()));
        // posix_spawn finds the end of both arrays by this null. The pointers borrow the strings'
        // own storage, so the vectors must outlive the call.
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(environment);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
    // The parent's write end is closed next: while it stayed open, reads from the pipe would not
    // see end of stream after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
    return rc == 0;
}

std::string ChildProcess::readLine() {
    std::string line;
    char c;
    while (::read(out, &c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

std::string ChildProcess::readAll() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

ChildProcess::~ChildProcess() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
}

}  // namespace testsupport
