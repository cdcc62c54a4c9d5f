// The sandbox's program answers --help and --version (of the project's version) and refuses an
// unknown option, all without starting to serve.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

using namespace std::chrono_literals;

namespace {

// status is the raw wait status, to be read with WIFEXITED and WEXITSTATUS, not an exit code.
struct Outcome {
    int status;
    std::string output;
};

// A child that cannot start gives -1, which WIFEXITED does not take for a normal exit on Linux, so
// the callers' first assertion fails. Output is collected before the wait, because a child blocked
// on writing unread output would never exit.
Outcome run(const std::vector<std::string>& args) {
    testsupport::ChildProcess child;
    std::vector<std::string> argv{FAREPAY_SANDBOX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.start(argv, {"PATH=/usr/bin:/bin"}, true)) return {-1, {}};
    std::string output = child.readAll();
    return {child.wait(30s), output};
}

TEST(SandboxCommandLine, VersionIsTheProjectsAndExitsZero) {
    const Outcome r = run({"--version"});
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    // The macro must be a string literal to be joined here. Exact equality also rules out any
    // further output.
    EXPECT_EQ(r.output, "farepay-sandbox " FAREPAY_PROJECT_VERSION "\n");
}

TEST(SandboxCommandLine, HelpOfTheServerAndOfEachCommand) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"outbox", "--help"}, {"otp", "--help"}, {"issue-otc", "-h"}}) {
        // For {"otp", "--help"} the trace reads "--help after 1 word(s)".
        SCOPED_TRACE(args.back() + " after " + std::to_string(args.size() - 1) + " word(s)");
        const Outcome r = run(args);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
        // One usage text serves the server and every command, so all parts are expected whichever
        // command was asked.
        for (const char* part : {"usage:", "--http-port N", "outbox --data DIR", "otp --data DIR --account PHONE",
                                 "issue-otc --data DIR", "--version", "farepay-sandbox(1)"})
            EXPECT_NE(r.output.find(part), std::string::npos) << part << " in\n" << r.output;
    }
}

// "--versions" must not pass as "--version", and an unknown option before --help still wins over
// the help.
TEST(SandboxCommandLine, UnknownOptionsAreRefusedWithTheUsage) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--versions"}, {"--quiet", "--help"}, {"otp", "--bogus", "1"}}) {
        SCOPED_TRACE(args.front());
        const Outcome r = run(args);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
        EXPECT_EQ(WEXITSTATUS(r.status), 2);
        EXPECT_NE(r.output.find("unknown option"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
    }
}

}  // namespace
