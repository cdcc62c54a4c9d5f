#pragma once
// The application's own server client against the sandbox over real sockets: the sandbox on free
// ports (HTTP, and TLS with the test CA), a BackendManager pointed at it, a virtual-clock main
// queue, settings in a temp folder and an in-memory credential store. Calls wait for their
// handler on the main queue with a deadline; the answers are read as the screens read them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/RunLoop.h"
#include "service/BackendManager.h"
#include "service/History.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "tests/server/SandboxFixture.h"
#include "tests/support/TempDir.h"

namespace sandboxtest {

class EndToEnd : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (HasFatalFailure()) return;
        platform::Environment e;
        e.mainQueue = loop;
        e.log = log;
        e.credentials = credentials;
        e.dataDirectory = appDir.path();
        env = std::make_unique<platform::ScopedEnvironment>(std::move(e));
        prefs = std::make_shared<SettingsStore>(appDir.path() / "settings.sqlite");
        Endpoints endpoints = Endpoints::forHost("127.0.0.1", server_->httpPort(), server_->tlsPort());
        endpoints.extraCaFile = (certDir() / "ca.crt").string();
        endpoints.tlsHost = "127.0.0.1";
        endpoints.timeout = std::chrono::seconds(15);
        backend = std::make_shared<BackendManager>(endpoints, prefs);
    }

    void TearDown() override {
        backend.reset();
        prefs.reset();
        env.reset();
        SandboxTest::TearDown();
    }

    // One operation to its end: the handler runs once, on the main queue, with a JSON object.
    JSON call(const std::function<void(BackendManager&, CompletionHandler)>& operation) {
        struct Outcome {
            int calls = 0;
            bool onMainThread = false;
            std::optional<Error> error;
            std::optional<JSON> response;
        };
        auto out = std::make_shared<Outcome>();
        operation(*backend, [out, this](const std::optional<Error>& error, const std::optional<JSON>& response) {
            ++out->calls;
            out->onMainThread = loop->isMainThread();
            out->error = error;
            out->response = response;
        });
        EXPECT_TRUE(loop->runUntil([&] { return out->calls > 0; }, std::chrono::seconds(20)));
        loop->runPending();
        EXPECT_EQ(out->calls, 1);
        EXPECT_TRUE(out->onMainThread);
        EXPECT_FALSE(out->error) << (out->error ? out->error->localizedDescription : "");
        EXPECT_TRUE(out->response && out->response->is_object());
        return out->response && out->response->is_object() ? *out->response : JSON::object();
    }

    // The login screen: "/login", and on success the stored login and session values.
    JSON logIn(const std::string& phone, const std::string& password) {
        JSON r = call([&](BackendManager& b, CompletionHandler h) { b.loginWithCompletionHandler(phone, password, h); });
        if (integerValue(r, "ResponseCode") >= 0) session::loginSucceeded(*backend, *prefs, credentials.get(), phone, password, r);
        return r;
    }

    // The history screen's request for one day, or for one record by its code.
    JSON historyOf(const std::string& day, const std::string& transid = "-1") {
        return call([&](BackendManager& b, CompletionHandler h) {
            b.getHistoryWithCompletionHandler(std::string(), day, day, transid, h);
        });
    }

    static std::string today() { return InputRules::dateString(platform::wallNow(), "yyyy-MM-dd"); }

    // What the scanning screen pays with: the code with every one-time marker "_1" removed.
    static std::string paymentInfoOf(std::string scanned) {
        for (auto at = scanned.find("_1"); at != std::string::npos; at = scanned.find("_1", at)) scanned.erase(at, 2);
        return scanned;
    }

    // The newest code of a kind the sandbox "texted" to a phone.
    std::string outboxCode(const std::string& phone, const std::string& kind) {
        std::string code = lastOutboxCode(phone, kind);
        EXPECT_EQ(code.size(), 6u) << kind << " for " << phone;
        return code;
    }

    // The sandbox's stand-in for "send me a code", then the code read from the outbox.
    std::string requestOtp(const std::string& phone) {
        auto r = post("/sandbox/otp", {{"AccountName", phone}});
        EXPECT_EQ(r.value("ResponseCode", 0), 1) << r.dump();
        return outboxCode(phone, "otp");
    }

    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::shared_ptr<platform::MemoryCredentialStore> credentials =
        std::make_shared<platform::MemoryCredentialStore>();
    testsupport::TempDir appDir{"farepay-e2e-app"};
    std::unique_ptr<platform::ScopedEnvironment> env;
    std::shared_ptr<SettingsStore> prefs;
    std::shared_ptr<BackendManager> backend;
};

}  // namespace sandboxtest
