// The keyring wrapper asks the keyring at most once per run: a refused or missing keyring is
// logged once and then left alone until the next start; so is a keychain whose library is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/Environment.h"
#include "platform/KeyringCredentialStore.h"
#include "platform/Log.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/SecretServiceCredentialStore.h"

namespace {

class KeyringCredentialStoreTest : public ::testing::Test {
protected:
    KeyringCredentialStoreTest() {
        platform::Environment env;
        env.log = log;
        scope = std::make_unique<platform::ScopedEnvironment>(std::move(env));
    }
    long logged(const std::string& piece) const {
        const auto lines = log->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    }

    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::unique_ptr<platform::ScopedEnvironment> scope;
    std::shared_ptr<platform::MemoryCredentialStore> keyring = std::make_shared<platform::MemoryCredentialStore>();
    platform::KeyringCredentialStore store{keyring};
};

TEST_F(KeyringCredentialStoreTest, AWorkingKeyringKeepsEverySecret) {
    EXPECT_TRUE(store.setSecret("PasswordKey", "pk"));
    EXPECT_TRUE(store.setSecret("SessionKey", "sk"));
    EXPECT_EQ(store.secret("SessionKey"), "sk");
    EXPECT_TRUE(store.removeSecret("SessionKey"));
    EXPECT_FALSE(keyring->secret("SessionKey").has_value());
    EXPECT_EQ(keyring->writeAttempts(), 2);
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(KeyringCredentialStoreTest, ARefusalIsAskedOnceAndLoggedOnce) {
    ASSERT_TRUE(keyring->setSecret("Password", "from an earlier run"));
    keyring->setRefusesWrites(true);
    const int before = keyring->writeAttempts();

    EXPECT_FALSE(store.setSecret("PasswordKey", "pk"));
    EXPECT_FALSE(store.setSecret("SessionKey", "sk"));
    EXPECT_FALSE(store.setSecret("Password", "typed"));
    EXPECT_EQ(keyring->writeAttempts() - before, 1);
    EXPECT_EQ(logged("the keyring did not keep a secret"), 1);

    // The earlier run's value would be stale beside the refused one.
    EXPECT_FALSE(store.secret("Password").has_value());
    // Forgetting still reaches the keyring.
    EXPECT_TRUE(store.removeSecret("Password"));
    EXPECT_FALSE(keyring->secret("Password").has_value());
    EXPECT_EQ(keyring->writeAttempts() - before, 1);
}

TEST_F(KeyringCredentialStoreTest, NoKeyringIsLoggedOnceAndNeverAsked) {
    keyring->setAvailable(false);
    EXPECT_FALSE(store.setSecret("PasswordKey", "pk"));
    EXPECT_FALSE(store.secret("PasswordKey").has_value());
    EXPECT_FALSE(store.setSecret("Password", "typed"));
    EXPECT_FALSE(store.available());
    EXPECT_EQ(keyring->writeAttempts(), 0);
    EXPECT_EQ(logged("no Secret Service running"), 1);
}

TEST_F(KeyringCredentialStoreTest, WithoutLibsecretTheKeychainIsUnavailableAndTheLogSaysWhy) {
    const char* missing = "libfarepay-no-such-secret.so.0";
    auto service = std::make_shared<platform::SecretServiceCredentialStore>("farepay-test", missing);
    platform::KeyringCredentialStore unavailable{service};
    EXPECT_FALSE(unavailable.available());
    EXPECT_FALSE(unavailable.setSecret("Password", "typed"));
    EXPECT_FALSE(unavailable.secret("Password").has_value());
    EXPECT_FALSE(service->setSecret("Password", "typed"));
    EXPECT_FALSE(service->secret("Password").has_value());
    EXPECT_FALSE(service->removeSecret("Password"));
    EXPECT_EQ(logged(std::string("Keychain cannot be used: ") + missing + " cannot be loaded"), 1);
    EXPECT_EQ(logged("no Secret Service running"), 1);
}

}  // namespace
