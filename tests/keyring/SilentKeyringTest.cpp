// The keyring on a bus whose Secret Service never answers: the run's one look-up is given up at
// its deadline, nothing waits on the main thread meanwhile, and no later call (store, clear)
// reaches the bus. The child runs on a private bus of its own where the silent service owns the
// Secret Service's name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Environment.h"
#include "platform/KeyringCredentialStore.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/SecretServiceCredentialStore.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::string> callsIn(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits (real time, up to `timeout`) until the file holds at least one call.
bool waitForACall(const std::string& file, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (callsIn(file).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);  // the service writes from its own process: polled
    }
    return true;
}

void runOnTheSilentBus(const std::string& calls) {
    auto loop = std::make_shared<platform::RunLoop>();
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::Environment env;
    env.mainQueue = loop;
    env.log = log;
    platform::ScopedEnvironment scope(std::move(env));

    constexpr auto kDeadline = 2s;
    auto store = std::make_shared<platform::KeyringCredentialStore>(
        std::make_shared<platform::SecretServiceCredentialStore>("farepay-test-" + std::to_string(::getpid())),
        kDeadline);
    bool loaded = false;
    store->load([&] { loaded = true; });  // returns at once: the look-up is on the worker
    ASSERT_TRUE(waitForACall(calls)) << "the look-up never reached the bus";
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(store->setSecret("Password", "typed meanwhile"));  // the main thread goes on

    loop->advance(kDeadline);
    ASSERT_TRUE(loop->runUntil([&] { return loaded; })) << "the look-up was not given up at its deadline";
    const auto lookUp = callsIn(calls);
    EXPECT_FALSE(store->available());
    EXPECT_EQ(store->secret("Password"), "typed meanwhile");

    std::optional<bool> kept;
    store->keep([&](bool ok) { kept = ok; });
    ASSERT_TRUE(loop->runUntil([&] { return kept.has_value(); }));
    EXPECT_FALSE(*kept);
    store->removeSecret("Password");
    store.reset();  // joins the worker: whatever it was asked is done

    EXPECT_EQ(callsIn(calls), lookUp) << "a call after the look-up reached the bus";
    for (const auto& call : lookUp) EXPECT_EQ(call.find("CreateItem"), std::string::npos) << call;
    const auto lines = log->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("the keyring did not answer in time") != std::string::npos; }),
              1);
}

TEST(SilentKeyring, OneLookUpGivenUpAtItsDeadlineAndNothingAfterIt) {
    if (const char* calls = std::getenv("FAREPAY_SILENT_KEYRING_CALLS")) return runOnTheSilentBus(calls);

    testsupport::TempDir dir("farepay-silent-keyring");
    const std::string calls = (dir.path() / "calls").string();
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // The service owns the name before the child starts; without a display, nothing prompts.
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- sh -c '") + FAREPAY_SILENT_SECRET_SERVICE +
        " \"$0\" & gdbus wait --session --timeout 10 org.freedesktop.secrets || exit 77; "
        "FAREPAY_SILENT_KEYRING_CALLS=\"$0\" exec \"$1\" --gtest_filter=SilentKeyring.*' '" +
        calls + "' '" + self + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "the silent service did not start on a private bus (dbus-run-session, gdbus)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see its output above";
}

}  // namespace
