// The credential stores against one contract: the in-memory store always, the Secret Service
// store against the real service of the private D-Bus session that with-keyring.sh starts.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryCredentialStore.h"
#include "platform/SecretServiceCredentialStore.h"

// POSIX leaves it to the program to declare environ. NoSessionBusReadsAsNotFound copies it to
// build its child's environment.
extern char** environ;

namespace {

// Only the variable's presence counts: set to an empty string or to 0, it still skips the tests.
bool keyringMissing() { return std::getenv("FAREPAY_NO_KEYRING") != nullptr; }

// The process id keeps runs that share a keyring apart. Within one process each call gives the
// same name, which ASecretSurvivesANewStoreObject relies on; a child process gets a name of its
// own.
std::string testApplication() { return "farepay-test-" + std::to_string(::getpid()); }

struct StoreKind {
    const char* name;
    // A factory rather than a ready store: SetUp calls it after the skip check, so a skipped case
    // never constructs its store.
    std::function<std::shared_ptr<platform::CredentialStore>()> make;
    bool needsKeyring;
};

class CredentialStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam().needsKeyring && keyringMissing()) {
            GTEST_SKIP() << "FAREPAY_NO_KEYRING is set: no Secret Service in this session "
                            "(run through tests/support/with-keyring.sh with gnome-keyring installed)";
        }
        store_ = GetParam().make();
        // Keyring entries outlive the store object, so each test first clears both names it may
        // use. The results are ignored, as there is usually nothing to remove.
        store_->removeSecret("Password");
        store_->removeSecret("Other");
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped, and then store_ is still null.
        if (store_) {
            store_->removeSecret("Password");
            store_->removeSecret("Other");
        }
    }

    std::shared_ptr<platform::CredentialStore> store_;
};

TEST_P(CredentialStoreContract, StoresReadsReplacesAndRemoves) {
    EXPECT_TRUE(store_->available());
    EXPECT_FALSE(store_->secret("Password").has_value());

    ASSERT_TRUE(store_->setSecret("Password", "Mật khẩu 1!"));
    EXPECT_EQ(store_->secret("Password"), "Mật khẩu 1!");

    // Setting a name that already has a value must replace it, so the next read gives the new
    // value and not the first.
    ASSERT_TRUE(store_->setSecret("Password", "second"));
    EXPECT_EQ(store_->secret("Password"), "second");

    ASSERT_TRUE(store_->setSecret("Other", "x"));
    EXPECT_TRUE(store_->removeSecret("Password"));
    EXPECT_FALSE(store_->secret("Password").has_value());
    EXPECT_EQ(store_->secret("Other"), "x");  // only the named entry goes

    EXPECT_TRUE(store_->removeSecret("Password"));  // removing a missing entry is fine
}

TEST_P(CredentialStoreContract, EmptySecretIsAValue) {
    ASSERT_TRUE(store_->setSecret("Password", ""));
    // An empty optional does not compare equal to "", so this fails if the store reports an empty
    // secret as missing.
    EXPECT_EQ(store_->secret("Password"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Stores, CredentialStoreContract,
    ::testing::Values(
        StoreKind{"Memory", [] { return std::make_shared<platform::MemoryCredentialStore>(); }, false},
        StoreKind{"SecretService",
                  [] { return std::make_shared<platform::SecretServiceCredentialStore>(testApplication()); }, true}),
    [](const ::testing::TestParamInfo<StoreKind>& param) { return std::string(param.param.name); });

// The keychain keeps its entries: another store object of the same application reads them.
TEST(SecretServiceCredentialStore, ASecretSurvivesANewStoreObject) {
    if (keyringMissing()) {
        GTEST_SKIP() << "FAREPAY_NO_KEYRING is set: no Secret Service in this session";
    }
    {
        // The inner scope destroys the first store before the second is made, so the value can
        // only come from the keyring.
        platform::SecretServiceCredentialStore first(testApplication());
        ASSERT_TRUE(first.setSecret("Password", "kept"));
    }
    platform::SecretServiceCredentialStore second(testApplication());
    EXPECT_EQ(second.secret("Password"), "kept");
    // Also the clean-up: the entry would otherwise stay in the keyring under this process's name.
    EXPECT_TRUE(second.removeSecret("Password"));
}

TEST(SecretServiceCredentialStore, ApplicationsDoNotSeeEachOthersEntries) {
    if (keyringMissing()) {
        GTEST_SKIP() << "FAREPAY_NO_KEYRING is set: no Secret Service in this session";
    }
    platform::SecretServiceCredentialStore mine(testApplication());
    // This name begins with the other one, so a look-up that matched only the start of the name
    // would be caught.
    platform::SecretServiceCredentialStore other(testApplication() + "-other");
    ASSERT_TRUE(mine.setSecret("Password", "mine"));
    EXPECT_FALSE(other.secret("Password").has_value());
    // The removal succeeds with nothing to remove, and the next line checks that it left the other
    // application's entry alone.
    EXPECT_TRUE(other.removeSecret("Password"));
    EXPECT_EQ(mine.secret("Password"), "mine");
    EXPECT_TRUE(mine.removeSecret("Password"));
}

TEST(SecretServiceCredentialStore, RefusesASecretItWouldCut) {
    if (keyringMissing()) {
        GTEST_SKIP() << "FAREPAY_NO_KEYRING is set: no Secret Service in this session";
    }
    platform::SecretServiceCredentialStore store(testApplication());
    // The explicit length keeps all five bytes; built from the bare literal, the string would end
    // at the zero byte as "ab". The store must refuse the value whole, and the read that follows
    // shows that no shortened "ab" was kept.
    EXPECT_FALSE(store.setSecret("Password", std::string("ab\0cd", 5)));
    EXPECT_FALSE(store.secret("Password").has_value());
}

TEST(MemoryCredentialStore, UnavailableStoresNothingAndFindsNothing) {
    platform::MemoryCredentialStore store;
    ASSERT_TRUE(store.setSecret("Password", "p"));
    // Being unavailable hides entries without erasing them: "p" is back afterwards, and the
    // refused "q" has not replaced it.
    store.setAvailable(false);
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.secret("Password").has_value());
    EXPECT_FALSE(store.setSecret("Password", "q"));
    store.setAvailable(true);
    EXPECT_EQ(store.secret("Password"), "p");
}

// A locked keyring hides its entries: they read as not found. The child runs in a keyring of
// its own, which it locks, so the keyring of the other tests stays open; with no display the
// unlock prompt cannot appear and wait.
TEST(SecretServiceCredentialStore, LockedKeyringReadsAsNotFound) {
    if (keyringMissing()) {
        GTEST_SKIP() << "FAREPAY_NO_KEYRING is set: no Secret Service in this session";
    }
    // The test plays two parts: the parent runs this same program again with the variable set, and
    // that child takes this branch.
    if (std::getenv("FAREPAY_KEYRING_LOCK_CHILD") != nullptr) {
        platform::SecretServiceCredentialStore store(testApplication());
        ASSERT_TRUE(store.setSecret("Password", "hidden"));
        // Reading the value before the lock shows that the later miss comes from the lock and not
        // from a failed store.
        ASSERT_EQ(store.secret("Password"), "hidden");
        ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets "
                              "--object-path /org/freedesktop/secrets "
                              "--method org.freedesktop.Secret.Service.Lock "
                              "\"['/org/freedesktop/secrets/aliases/default']\" >/dev/null"),
                  0);
        EXPECT_FALSE(store.secret("Password").has_value());
        return;
    }
    char self[4096] = {};
    // readlink adds no terminator; asking for one byte less than the zeroed buffer leaves one in
    // place. The link is resolved here because inside the shell command /proc/self/exe would name
    // another program.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY FAREPAY_KEYRING_LOCK_CHILD=1 ") + FAREPAY_SOURCE_DIR +
                                "/tests/support/with-keyring.sh " + self +
                                " --gtest_filter=SecretServiceCredentialStore.LockedKeyringReadsAsNotFound";
    const int status = std::system(command.c_str());
    // The exit code means something only if the child exited normally rather than by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the child's own Secret Service did not start";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see its output above";
}

// Without a session bus there is no keychain: the store says so and reads nothing. Run in a
// child process, since the service connection of this process is already made.
TEST(SecretServiceCredentialStore, NoSessionBusReadsAsNotFound) {
    if (const char* child = std::getenv("FAREPAY_KEYRING_CHILD"); child != nullptr) {
        platform::SecretServiceCredentialStore store(testApplication());
        EXPECT_FALSE(store.available());
        EXPECT_FALSE(store.secret("Password").has_value());
        EXPECT_FALSE(store.setSecret("Password", "p"));
        return;
    }
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // The lengths 25 and 8 include the equals sign, so only these exact names are dropped. The
        // old bus address must go, or the child would get two entries for one name.
        if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) {
            envStrings.emplace_back(*e);
        }
    }
    envStrings.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/farepay-bus");
    envStrings.emplace_back("FAREPAY_KEYRING_CHILD=1");
    std::vector<char*> envp;
    // These pointers lead into envStrings, so they are taken after its last insertion; a later one
    // could move the strings. Both lists must end in a null pointer.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=SecretServiceCredentialStore.NoSessionBusReadsAsNotFound";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means the child was started.
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see its output above";
}

}  // namespace
