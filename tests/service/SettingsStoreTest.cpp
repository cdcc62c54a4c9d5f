/*
 * Runs the settings store against a path in a new temp folder per test, which the fixture deletes
 * afterwards. Tests about lasting values write through one store, let it go and read through
 * another on the same path, so the answer has to come from the file and not from the first object.
 * The others work on a live store and look at how it matches keys, converts values on reading,
 * reports a refused write and sets access modes. Where the file must not exist yet, the test
 * relies on the fixture making the folder but never the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/Environment.h"
#include "service/SettingsStore.h"
#include "tests/support/SettingsFaults.h"

namespace {

namespace fs = std::filesystem;
using Value = SettingsStore::Value;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random number and the process id together keep test processes that run side by side
        // out of each other's folders.
        dir_ = fs::temp_directory_path() / ("farepay-settings-" + std::to_string(rd()) + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Recursive, because a test may leave nested folders behind, or a folder at the settings path
    // itself.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file() const { return dir_ / "settings.sqlite"; }

    fs::path dir_;
};

// The inner block destroys the first store before the second one opens the file. Comparing whole
// values checks the held type as well as the content, so a true that came back as the integer 1
// would fail.
TEST_F(SettingsStoreTest, ValuesKeepTheirTypesAcrossReopen) {
    {
        SettingsStore store(file());
        store.setBool(true, "FirstRun");
        store.setBool(false, "IsRememberLogin");
        store.setObject(Value(std::int64_t{123}), "AccountID");
        store.setObject(Value(2.5), "Ratio");
        store.setString("0981234567", "AccountName");
        // The length 3 is given because a string built from the bare literal would stop at the
        // zero byte and store just "a".
        store.setString(std::string("a\0b", 3), "WithNul");
        store.setString("", "Empty");
        store.setObject(Value(std::int64_t{INT64_MIN}), "Min");
    }
    SettingsStore store(file());
    EXPECT_EQ(store.objectForKey("FirstRun"), std::optional<Value>(true));
    // Read as an object and not through boolForKey, which also answers false for an absent key and
    // would hide a lost value.
    EXPECT_EQ(store.objectForKey("IsRememberLogin"), std::optional<Value>(false));
    EXPECT_EQ(store.objectForKey("AccountID"), std::optional<Value>(std::int64_t{123}));
    EXPECT_EQ(store.objectForKey("Ratio"), std::optional<Value>(2.5));
    EXPECT_EQ(store.objectForKey("AccountName"), std::optional<Value>(std::string("0981234567")));
    EXPECT_EQ(store.objectForKey("WithNul"), std::optional<Value>(std::string("a\0b", 3)));
    EXPECT_EQ(store.objectForKey("Empty"), std::optional<Value>(std::string()));
    EXPECT_EQ(store.objectForKey("Min"), std::optional<Value>(std::int64_t{INT64_MIN}));
}

TEST_F(SettingsStoreTest, KeysAreExactAndCaseSensitive) {
    SettingsStore store(file());
    store.setString("code", "mscode");
    EXPECT_FALSE(store.objectForKey("MSCODE").has_value());
    EXPECT_FALSE(store.objectForKey("mscode ").has_value());
    // Keys that look like SQL are plain keys.
    store.setString("x", "k'); DROP TABLE settings; --");
    EXPECT_EQ(store.stringForKey("k'); DROP TABLE settings; --"), "x");
    EXPECT_EQ(store.stringForKey("mscode"), "code");
}

// An absent value passed to either setter acts as a removal, unlike the empty string, which is
// stored as a value. The reopen shows that the removals reached the file too.
TEST_F(SettingsStoreTest, AbsentValueRemovesTheKey) {
    {
        SettingsStore store(file());
        store.setString("http://host/a.png", "AvatarAccount");
        store.setObject(Value(std::int64_t{7}), "AccountID");
        store.setString("k", "SessionKey");
        store.setString(std::nullopt, "AvatarAccount");
        store.setObject(std::nullopt, "AccountID");
        store.removeObjectForKey("SessionKey");
        store.removeObjectForKey("NeverThere");
        EXPECT_FALSE(store.objectForKey("AvatarAccount").has_value());
    }
    SettingsStore store(file());
    for (const char* key : {"AvatarAccount", "AccountID", "SessionKey", "NeverThere"}) {
        EXPECT_FALSE(store.objectForKey(key).has_value()) << key;
    }
}

TEST_F(SettingsStoreTest, ReplacingChangesTheType) {
    SettingsStore store(file());
    store.setObject(Value(std::int64_t{123}), "AccountID");
    store.setString("abc", "AccountID");
    EXPECT_EQ(store.objectForKey("AccountID"), std::optional<Value>(std::string("abc")));
}

// Numbers are true when they are not zero, so 0.5 must not be cut to 0 first. Among the texts, "
// 007" is true despite its leading spaces and zeros, while "0", "NO" and the empty text are false.
TEST_F(SettingsStoreTest, BoolReading) {
    SettingsStore store(file());
    const std::pair<std::optional<Value>, bool> cases[] = {
        {std::nullopt, false},
        {Value(true), true},
        {Value(false), false},
        {Value(std::int64_t{0}), false},
        {Value(std::int64_t{-3}), true},
        {Value(0.0), false},
        {Value(0.5), true},
        {Value(std::string("YES")), true},
        {Value(std::string("true")), true},
        {Value(std::string("  007")), true},
        {Value(std::string("0")), false},
        {Value(std::string("NO")), false},
        {Value(std::string("")), false},
    };
    for (const auto& [value, expected] : cases) {
        // All cases share one key, so each write replaces the value and type of the case before;
        // the absent value comes first, when nothing is stored yet.
        store.setObject(value, "Flag");
        EXPECT_EQ(store.boolForKey("Flag"), expected);
    }
}

// Numbers are turned into text in their short form, 1.25 and not 1.250000. A boolean has no text
// form and reads like a missing key.
TEST_F(SettingsStoreTest, StringReading) {
    SettingsStore store(file());
    store.setObject(Value(std::int64_t{123}), "A");
    store.setObject(Value(true), "B");
    store.setObject(Value(1.25), "C");
    EXPECT_EQ(store.stringForKey("A"), "123");
    EXPECT_FALSE(store.stringForKey("B").has_value());
    EXPECT_EQ(store.stringForKey("C"), "1.25");
    EXPECT_FALSE(store.stringForKey("Missing").has_value());
}

TEST_F(SettingsStoreTest, WriteInAChildThatDiesAtOnceIsKept) {
    // A process that writes and then ends without any clean-up (no destructor, no close) has
    // committed what it wrote.
    SettingsStore(file()).setString("before", "AccountName");
    // The store that wrote "before" was a temporary and is already gone here, so no open SQLite
    // connection is carried across the fork, which SQLite does not allow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore* store = new SettingsStore(file());
        store->setString("after", "AccountName");
        store->setBool(true, "IsRememberLogin");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    SettingsStore store(file());
    EXPECT_EQ(store.stringForKey("AccountName"), "after");
    EXPECT_TRUE(store.boolForKey("IsRememberLogin"));
}

TEST_F(SettingsStoreTest, UnopenableFileKeepsValuesForTheRun) {
    fs::create_directories(dir_ / "settings.sqlite");  // a folder where the file should be
    SettingsStore store(file());
    EXPECT_FALSE(store.setString("v", "AccountName"));  // kept, but it will not last
    EXPECT_EQ(store.stringForKey("AccountName"), "v");
}

TEST_F(SettingsStoreTest, WritesTellWhetherTheyReachedTheFile) {
    SettingsStore store(file());
    EXPECT_TRUE(store.setString("a", "AccountName"));
    EXPECT_TRUE(store.setBool(true, "IsRememberLogin"));
    // Removing a key that is not there counts as success, since there is nothing left to write.
    EXPECT_TRUE(store.removeObjectForKey("Missing"));
    ASSERT_TRUE(testsupport::failSettingsWritesOf(file(), "AccountName"));
    EXPECT_FALSE(store.setString("b", "AccountName"));
    EXPECT_FALSE(store.setObject(Value(std::int64_t{5}), "AccountName"));
    EXPECT_FALSE(store.removeObjectForKey("AccountName"));
    // Unlike the store whose file cannot be opened, this one does not keep a refused value in
    // memory: reads go on showing what the file holds.
    EXPECT_EQ(store.stringForKey("AccountName"), "a");  // the last value written stays
    EXPECT_TRUE(store.setBool(false, "IsRememberLogin"));  // other keys still write
}

TEST_F(SettingsStoreTest, NothingIsCreatedUntilTheFirstWrite) {
    SettingsStore store(file());
    EXPECT_FALSE(store.objectForKey("AccountName"));
    EXPECT_FALSE(store.boolForKey("FirstRun"));
    store.removeObjectForKey("AccountName");
    EXPECT_FALSE(fs::exists(file())) << "reading and removing made the database";

    // Another store of the same file sees what the first write made.
    SettingsStore other(file());
    // The other store was set up while there was no file, so it must notice the file appearing
    // later and not remember that it was missing.
    store.setString("0981234567", "AccountName");
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(other.stringForKey("AccountName"), "0981234567");
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask 0077 picks the group and other bits; the owner's own bits are left open.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(SettingsStoreTest, StandardStoreLivesInAPrivateDataFolder) {
    platform::Environment env;
    env.dataDirectory = dir_ / "nested" / "data";
    // Stays in force to the end of the test, so the last lookup below still resolves to the same
    // data folder.
    platform::ScopedEnvironment scoped(std::move(env));
    {
        auto store = SettingsStore::standardUserDefaults();
        EXPECT_EQ(store, SettingsStore::standardUserDefaults());  // one store per folder
        EXPECT_EQ(store->file(), dir_ / "nested" / "data" / "settings.sqlite");
        store->setBool(true, "FirstRun");
    }
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "nested" / "data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir_ / "nested" / "data" / "settings.sqlite").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_TRUE(SettingsStore::standardUserDefaults()->boolForKey("FirstRun"));
}

// The front end makes the folder before the store opens it: whoever comes first, it ends 0700,
// and a folder an older version left open is closed.
TEST_F(SettingsStoreTest, DataFolderIsTheOwnersOnlyWhoeverMadeIt) {
    struct Case {
        const char* what;
        fs::path dir;
        bool existsOpen;
    } cases[] = {
        {"missing, nested", dir_ / "a" / "b" / "data", false},
        {"existing 0755", dir_ / "open", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.existsOpen) {
            fs::create_directories(c.dir);
            // Set explicitly because the mode create_directories gives depends on the umask, and
            // the case needs a folder that really starts out open.
            fs::permissions(c.dir, fs::perms(0755));
        }
        EXPECT_TRUE(SettingsStore::makePrivateFolder(c.dir));
        struct stat info {};
        ASSERT_EQ(::stat(c.dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

}  // namespace
