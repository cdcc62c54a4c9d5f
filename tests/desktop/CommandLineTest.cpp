// The application's --help and --version, answered before Qt starts (so without a display), and
// its ending on SIGTERM or SIGINT: a normal quit that removes its temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/QuitOnSignals.h"
#include "tests/desktop/QtFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

// Asks for the command-line answer directly in this process, then runs the built program as a
// child, and last raises a signal inside a running Qt loop. The direct calls go through answer(),
// which keeps the printed text beside the returned status. The child runs share bareEnvironment().
// The signal ones also look through a private TMPDIR with holdsFolderNamed(), first to learn that
// the application is up and later to see that its folder is gone; a signal sent before the folder
// exists would prove nothing about its removal.
std::optional<int> answer(std::vector<const char*> args, std::string& out) {
    // Index 0 is the program name, as in a real argv: {"--version"} becomes two arguments. args is
    // a copy, so the caller's list stays as it was.
    args.insert(args.begin(), "farepay");
    std::ostringstream text;
    auto status = desktop::answerCommandLine(static_cast<int>(args.size()), args.data(), text);
    out = text.str();
    return status;
}

TEST(CommandLine, HelpAndVersionAreAnsweredAndOtherArgumentsLeftToQt) {
    std::string out;
    EXPECT_EQ(answer({"--version"}, out), 0);
    EXPECT_EQ(out, "farepay " FAREPAY_PROJECT_VERSION "\n");
    for (const char* help : {"--help", "-h"}) {
        // Help comes last, behind an option and its value, so an answer that looked only at the
        // first argument would fail here.
        EXPECT_EQ(answer({"-platform", "offscreen", help}, out), 0) << help;
        EXPECT_NE(out.find("usage: farepay"), std::string::npos) << out;
        EXPECT_NE(out.find("--version"), std::string::npos) << out;
    }
    for (std::vector<const char*> qt : {std::vector<const char*>{}, {"-platform", "offscreen"}, {"-style", "Fusion"}}) {
        // nullopt differs from status 0: nothing was answered, and the program has to go on to Qt.
        EXPECT_EQ(answer(qt, out), std::nullopt);
        EXPECT_EQ(out, "");
    }
}

// The environment of a session without any display, Qt platform or session bus.
std::vector<std::string> bareEnvironment(const std::filesystem::path& home, const std::filesystem::path& tmp) {
    // The bus address names a path that nothing here creates, so a child that follows it finds no
    // real session bus.
    return {"HOME=" + home.string(), "TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
            "XDG_RUNTIME_DIR=" + home.string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string()};
}

TEST(Program, PrintsHelpAndVersionWithoutADisplay) {
    testsupport::TempDir home{"farepay-cli"};
    for (const char* arg : {"--version", "--help"}) {
        testsupport::ChildProcess farepay;
        ASSERT_TRUE(farepay.start({FAREPAY_PROGRAM, arg}, bareEnvironment(home.path(), home.path()), true));
        // The output is read to its end before the wait, since a child blocked on a full pipe
        // could not exit.
        const std::string out = farepay.readAll();
        const int status = farepay.wait(30s);
        // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal stops
        // the test here.
        ASSERT_TRUE(WIFEXITED(status)) << arg << " ended with status " << status << ": " << out;
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find(std::string(arg) == "--version" ? "farepay " FAREPAY_PROJECT_VERSION "\n" : "usage: farepay"),
                  std::string::npos)
            << out;
    }
}

bool holdsFolderNamed(const std::filesystem::path& dir, const std::string& prefix) {
    std::error_code ec;
    // rfind from position 0 can match only at the start, so "farepay-x" fits the prefix "farepay-"
    // and "my-farepay-x" does not. With the error code, a directory that cannot be opened gives an
    // empty range, hence false instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

// The parameter is the number of the signal sent to the child.
class Ending : public ::testing::TestWithParam<int> {};

TEST_P(Ending, ASignalQuitsTheApplicationAndItsTemporaryFolderGoes) {
    testsupport::TempDir home{"farepay-signal"};
    const auto tmp = home.path() / "tmp";
    std::filesystem::create_directories(tmp);
    auto environment = bareEnvironment(home.path(), tmp);
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    testsupport::ChildProcess farepay;
    ASSERT_TRUE(farepay.start({FAREPAY_PROGRAM}, environment, true));
    // The sounds' folder is made as the window is: then the application is up.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!holdsFolderNamed(tmp, "farepay-") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The loop ends on the folder or on the deadline, so the search is repeated to tell the two
    // apart.
    ASSERT_TRUE(holdsFolderNamed(tmp, "farepay-")) << "the application made no temporary folder in " << tmp;
    ASSERT_EQ(::kill(farepay.pid, GetParam()), 0);
    const int status = farepay.wait(30s);
    ASSERT_NE(status, -1) << "the application did not end";
    // A process that dies of the signal's default action fails WIFEXITED; a normal exit with 0
    // shows that the signal was turned into a quit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_FALSE(holdsFolderNamed(tmp, "farepay-")) << "a temporary folder is left in " << tmp;
}

INSTANTIATE_TEST_SUITE_P(Signals, Ending, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

// In this process: the signal reaches Qt's event loop as a quit, and the handlers are put back.
class QuitOnSignalsTest : public desktoptest::QtTest {};

TEST_F(QuitOnSignalsTest, TheSignalEndsTheEventLoop) {
    // sigaction with a null new action changes nothing and only reads the current one.
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        desktop::QuitOnSignals quit({SIGTERM, SIGINT});
        // A zero timer fires only once exec() runs the loop, so the signal arrives while there is
        // a loop to end.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // A loop that the signal does not end is ended by this one, with another status.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        watchdog.start(20s);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(quit.received(), SIGTERM);
    }
    // Read after the inner scope, when the destructor of quit has run; inside it the handler would
    // still be the one under test.
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
