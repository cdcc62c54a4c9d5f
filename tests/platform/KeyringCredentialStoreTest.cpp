// The keyring wrapper: one look-up and at most one store per run however the keyring fails, every
// call to it off the main thread, and the login's secrets kept as one item.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/Environment.h"
#include "platform/KeyringCredentialStore.h"
#include "platform/Log.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/RunLoop.h"
#include "platform/SecretServiceCredentialStore.h"

using namespace std::chrono_literals;
using platform::KeyringCredentialStore;
using platform::MemoryCredentialStore;

namespace {

class KeyringCredentialStoreTest : public ::testing::Test {
protected:
    KeyringCredentialStoreTest() {
        platform::Environment env;
        env.log = log;
        env.mainQueue = loop;
        scope = std::make_unique<platform::ScopedEnvironment>(std::move(env));
    }
    ~KeyringCredentialStoreTest() override {
        store.reset();  // before the environment whose queue it answers on
        scope.reset();
    }
    long logged(const std::string& piece) const {
        const auto lines = log->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    }
    std::shared_ptr<KeyringCredentialStore> newRun() {
        store = std::make_shared<KeyringCredentialStore>(keyring, 2s);
        return store;
    }
    // load() as the login screen calls it; true once its callback ran.
    bool loadAndWait() {
        bool loaded = false;
        store->load([&] { loaded = true; });
        return loop->runUntil([&] { return loaded; });
    }
    std::optional<bool> keepAndWait() {
        std::optional<bool> kept;
        store->keep([&](bool ok) { kept = ok; });
        loop->runUntil([&] { return kept.has_value(); });
        return kept;
    }
    // The secrets a login leaves, in the order the session stores them; whether the keyring can
    // keep them is what setSecret answers.
    bool signIn(const std::string& password) {
        const bool pk = store->setSecret("PasswordKey", "pk");
        const bool sk = store->setSecret("SessionKey", "sk");
        return store->setSecret("Password", password) && pk && sk;
    }

    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::unique_ptr<platform::ScopedEnvironment> scope;
    std::shared_ptr<MemoryCredentialStore> keyring = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<KeyringCredentialStore> store;
};

TEST_F(KeyringCredentialStoreTest, ALoginIsKeptAsOneItemAndReadBackByTheNextRun) {
    newRun();
    ASSERT_TRUE(loadAndWait());
    EXPECT_FALSE(store->secret("Password").has_value());
    EXPECT_TRUE(signIn("Mật khẩu:1"));
    EXPECT_EQ(keyring->writeAttempts(), 0);  // nothing reaches the keyring before keep()
    EXPECT_EQ(keepAndWait(), true);
    EXPECT_EQ(keyring->writeAttempts(), 1);
    EXPECT_EQ(keyring->all().size(), 1u);

    newRun();
    EXPECT_FALSE(store->secret("Password").has_value());  // not read before load()
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(store->secret("Password"), "Mật khẩu:1");
    EXPECT_EQ(store->secret("SessionKey"), "sk");
    EXPECT_EQ(keyring->readAttempts(), 2);  // one look-up per run
    ASSERT_TRUE(loadAndWait());             // a second appearance reads nothing more
    EXPECT_EQ(keyring->readAttempts(), 2);
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(KeyringCredentialStoreTest, ARemovalClearsTheItemAndWhatTheRunSetWinsOverWhatLoadingFinds) {
    ASSERT_TRUE(keyring->setSecret(KeyringCredentialStore::kItem,
                                   KeyringCredentialStore::encode({{"Password", "old"}, {"SessionKey", "old sk"}})));
    newRun();
    store->setSecret("Password", "typed while loading");
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(store->secret("Password"), "typed while loading");
    EXPECT_EQ(store->secret("SessionKey"), "old sk");

    EXPECT_TRUE(store->removeSecret("Password"));
    EXPECT_TRUE(store->removeSecret("SessionKey"));
    EXPECT_FALSE(store->secret("Password").has_value());
    ASSERT_TRUE(loop->runUntil([&] { return keyring->all().empty(); }));
}

TEST_F(KeyringCredentialStoreTest, APasswordKeptAloneByAnOlderVersionIsStillRead) {
    ASSERT_TRUE(keyring->setSecret(KeyringCredentialStore::kItem, "plain old password"));
    newRun();
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(store->secret("Password"), "plain old password");
}

TEST(KeyringItemText, RoundTripsAndTakesAnythingElseAsAPassword) {
    const std::map<std::string, std::string> secrets{
        {"Password", "a:b\n12:c"}, {"PasswordKey", ""}, {"SessionKey", std::string(300, 'x')}};
    EXPECT_EQ(KeyringCredentialStore::decode(KeyringCredentialStore::encode(secrets)), secrets);
    EXPECT_TRUE(KeyringCredentialStore::decode(KeyringCredentialStore::encode({})).empty());
    for (const std::string text : {"", "hunter2", "farepay-secrets/1\n8:Password", "farepay-secrets/1\n3:abc9:x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KeyringCredentialStore::decode(text), (std::map<std::string, std::string>{{"Password", text}}));
    }
}

// However the keyring fails, a run asks it for one look-up and at most one store, never blocks
// the main thread, and keeps the login's secrets in memory.
struct Failure {
    const char* name;
    void (*arrange)(MemoryCredentialStore&);
    bool lookupFails;  // an error, not an empty answer
    bool storeFails;
    int storesAsked;
};

class KeyringFailure : public KeyringCredentialStoreTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(KeyringFailure, OneLookUpAtMostOneStoreAndTheRunGoesOn) {
    const Failure& f = GetParam();
    f.arrange(*keyring);
    newRun();
    bool loaded = false;
    store->load([&] { loaded = true; });
    store->load({});  // a second appearance while the first look-up is out
    // A keyring that never answers is given up at the deadline, on the main queue's clock.
    if (!loop->runUntil([&] { return loaded; }, 200ms)) {
        ASSERT_TRUE(keyring->waitForBlockedCalls(1));
        loop->advance(2s);
        ASSERT_TRUE(loop->runUntil([&] { return loaded; }));
    }
    EXPECT_EQ(store->available(), !f.lookupFails);

    EXPECT_EQ(signIn("typed"), !f.lookupFails);
    EXPECT_EQ(keepAndWait(), !f.storeFails);
    EXPECT_EQ(signIn("typed again"), !f.storeFails);  // a second login of the run
    EXPECT_EQ(keepAndWait(), !f.storeFails);
    EXPECT_EQ(store->secret("Password"), "typed again");  // in memory whatever the keyring did
    store->removeSecret("Password");
    store.reset();  // the worker finishes what was asked

    EXPECT_EQ(keyring->readAttempts(), 1);
    EXPECT_EQ(keyring->writeAttempts(), f.storesAsked);
    EXPECT_EQ(logged("the keyring is not asked again"), f.lookupFails || f.storeFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KeyringFailure,
    ::testing::Values(
        Failure{"Working", [](MemoryCredentialStore&) {}, false, false, 2},
        Failure{"NoBus", [](MemoryCredentialStore& k) { k.setAvailable(false); }, true, true, 0},
        Failure{"NeverAnswers", [](MemoryCredentialStore& k) { k.setHangs(true); }, true, true, 0},
        Failure{"PromptDismissed", [](MemoryCredentialStore& k) { k.setRefusesWrites(true); }, false, true, 1}),
    [](const ::testing::TestParamInfo<Failure>& mode) { return std::string(mode.param.name); });

TEST_F(KeyringCredentialStoreTest, AStoreBlockedAtExitIsInterruptedInsteadOfHoldingTheExit) {
    newRun();
    ASSERT_TRUE(loadAndWait());
    keyring->setHangs(true);
    signIn("typed");
    store->keep({});
    ASSERT_TRUE(keyring->waitForBlockedCalls(1));
    store.reset();  // returns once the blocked call is interrupted
    EXPECT_EQ(keyring->blockedCalls(), 0);
}

TEST_F(KeyringCredentialStoreTest, WithoutLibsecretTheKeychainIsUnavailableAndTheLogSaysWhy) {
    const char* missing = "libfarepay-no-such-secret.so.0";
    auto service = std::make_shared<platform::SecretServiceCredentialStore>("farepay-test", missing);
    store = std::make_shared<KeyringCredentialStore>(service);
    ASSERT_TRUE(loadAndWait());
    EXPECT_FALSE(store->available());
    EXPECT_FALSE(store->setSecret("Password", "typed"));
    EXPECT_EQ(keepAndWait(), false);
    EXPECT_FALSE(service->setSecret("Password", "typed"));
    EXPECT_FALSE(service->secret("Password").has_value());
    EXPECT_FALSE(service->removeSecret("Password"));
    EXPECT_EQ(logged(std::string("Keychain cannot be used: ") + missing + " cannot be loaded"), 1);
    EXPECT_EQ(logged("the keyring is not asked again"), 1);
}

}  // namespace
