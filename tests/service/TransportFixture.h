#pragma once
// A BackendManager wired to capturing servers on free ports (plain HTTP for the general, driver
// and taxi bases, HTTPS with a test CA for the one-time base), a virtual-clock main queue, a
// memory log, settings in a temp folder and an in-memory credential store.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/RunLoop.h"
#include "service/BackendManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCerts.h"
#include "tests/support/TestHttpServer.h"

namespace testsupport {

struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<Error> error;
    std::optional<JSON> response;
};

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestCerts::shared().ok) << TestCerts::shared().error;
        https = std::make_unique<TestHttpServer>(TestCerts::shared().serverCert, TestCerts::shared().serverKey);
        ASSERT_TRUE(http.ok());
        ASSERT_TRUE(https->ok());

        platform::Environment e;
        e.mainQueue = loop;
        e.log = log;
        e.credentials = credentials;
        e.dataDirectory = dir.path();
        e.wallClock = [this] { return wallTime; };
        env = std::make_unique<platform::ScopedEnvironment>(std::move(e));

        prefs = std::make_shared<SettingsStore>(dir.path() / "settings.sqlite");
        backend = std::make_shared<BackendManager>(endpoints(), prefs);
    }

    void TearDown() override {
        backend.reset();
        prefs.reset();
        https.reset();
        env.reset();
    }

    Endpoints endpoints() const {
        Endpoints e = Endpoints::forHost("127.0.0.1", http.port(), https->port());
        e.extraCaFile = TestCerts::shared().caFile;
        return e;
    }

    // Runs one call and waits (with a deadline) for its handler; then drains the queue once more
    // so that a second call of the handler would be seen.
    Outcome perform(const std::function<void(BackendManager&, CompletionHandler)>& call) {
        auto out = std::make_shared<Outcome>();
        call(*backend, [out, this](const std::optional<Error>& error, const std::optional<JSON>& response) {
            ++out->calls;
            out->onMainThread = loop->isMainThread();
            out->error = error;
            out->response = response;
        });
        EXPECT_TRUE(loop->runUntil([&] { return out->calls > 0; }, std::chrono::seconds(10)));
        loop->runPending();
        return *out;
    }

    // "yyMMddHHmmss" of the fixed wall clock, by the C library's own local time.
    std::string expectedTransDate() const {
        std::time_t t = std::chrono::system_clock::to_time_t(wallTime);
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%y%m%d%H%M%S", &tm);
        return text;
    }

    TempDir dir;
    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::shared_ptr<platform::MemoryCredentialStore> credentials = std::make_shared<platform::MemoryCredentialStore>();
    // 2024-03-05 07:08:09 UTC: every field has a leading zero somewhere.
    std::chrono::system_clock::time_point wallTime = std::chrono::system_clock::from_time_t(1709622489);
    TestHttpServer http;
    std::unique_ptr<TestHttpServer> https;
    std::unique_ptr<platform::ScopedEnvironment> env;
    std::shared_ptr<SettingsStore> prefs;
    std::shared_ptr<BackendManager> backend;
};

}  // namespace testsupport
