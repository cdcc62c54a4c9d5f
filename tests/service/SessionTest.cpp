// The persisted login: what a login response stores, what a restart loads, what logout removes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/DataManager.h"
#include "service/Session.h"
#include "tests/service/TransportFixture.h"

namespace {

using testsupport::BackendFixture;
using testsupport::Outcome;
using Value = SettingsStore::Value;
using nlohmann::json;

// The account id is a number here, while the keys and `mscode` are text. Tests change a copy to
// try other forms.
const JSON kLogin = JSON::parse(R"({"ResponseCode":0,"Desc":"OK","AccountID":123,"PasswordKey":"PK-7",
                                    "SessionKey":"SK-7","mscode":"MS-7","Avatar":"http://img/a.png"})");

class Session : public BackendFixture {
protected:
    // What the login screen does after a successful "/login".
    session::LoginStored logIn(const JSON& response) {
        return session::loginSucceeded(*backend, *prefs, credentials.get(), "0981234567", "pw-typed", response);
    }
    // Only what was stored survives this. The backend goes first and then the settings, so the
    // file is let go before it is opened again. `credentials` is left as it is, like a credential
    // store that outlives the program.
    void restart() {
        backend.reset();
        prefs.reset();
        prefs = std::make_shared<SettingsStore>(dir.path() / "settings.sqlite");
        backend = std::make_shared<BackendManager>(endpoints(), prefs);
    }
};

TEST_F(Session, AvatarMissingNullOrText) {
    struct Case {
        const char* name;
        const char* avatar;  // JSON text of the member; nullptr: missing
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"missing removes", nullptr, std::nullopt},
        {"null keeps", "null", "old.png"},
        {"text stores", "\"new.png\"", "new.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for every case, because the case before may have removed or replaced it.
        prefs->setString("old.png", session::key::AvatarAccount);
        JSON response = kLogin;
        // Erasing first makes "missing" the starting point; the next line then adds a null or a
        // text. The two differ: a missing avatar removes the stored one, a null leaves it.
        response.erase("Avatar");
        if (c.avatar) response["Avatar"] = JSON::parse(c.avatar);
        backend->updateLoginInfo(response);
        EXPECT_EQ(prefs->stringForKey("AvatarAccount"), c.stored);
    }
}

TEST_F(Session, LoginResponseIsStoredAndLoaded) {
    logIn(kLogin);
    // The settings keep the number as an integer, while the backend holds the same id as the text
    // "123".
    EXPECT_EQ(prefs->objectForKey("AccountID"), std::optional<Value>(std::int64_t{123}));
    EXPECT_EQ(prefs->stringForKey("mscode"), "MS-7");
    EXPECT_EQ(prefs->stringForKey("AccountName"), "0981234567");
    EXPECT_EQ(backend->accountID, "123");
    EXPECT_EQ(backend->passwordKey, "PK-7");
    EXPECT_EQ(backend->sessionKey, "SK-7");
    EXPECT_EQ(backend->mscode, "MS-7");
    EXPECT_EQ(backend->account, "0981234567");
    // The password and the session's keys live in the credential store, never in plain settings.
    EXPECT_EQ(credentials->all(),
              (std::map<std::string, std::string>{{"Password", "pw-typed"}, {"PasswordKey", "PK-7"}, {"SessionKey", "SK-7"}}));
    for (const char* k : {"Password", "PasswordKey", "SessionKey"}) EXPECT_FALSE(prefs->objectForKey(k)) << k;
}

// A number, a text and a fraction must all leave as the integer 123; 123.9 loses its fraction and
// is not rounded up.
TEST_F(Session, AccountIdNumberOrTextIsSentAsAnInteger) {
    for (const char* id : {"123", "\"123\"", "123.9"}) {
        SCOPED_TRACE(id);
        JSON response = kLogin;
        response["AccountID"] = JSON::parse(id);
        logIn(response);
        // Cleared so that the request examined below can only be the one this case sends.
        http.clearRequests();
        perform([](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("a", "b", "1", h); });
        ASSERT_TRUE(http.lastRequest());
        const json sent = http.lastRequest()->json()["AccountID"];
        // The type needs its own check because the JSON library compares numbers by value: 123.0
        // would equal 123 on the next line.
        EXPECT_TRUE(sent.is_number_integer()) << sent;
        EXPECT_EQ(sent, 123);
    }
}

TEST_F(Session, MissingOrNullValuesRemoveTheirKeys) {
    logIn(kLogin);
    // Covers both ways a value can be absent: `PasswordKey` and `mscode` are missing, `AccountID`
    // and `SessionKey` are null. All four lose what the earlier login stored; only the avatar
    // treats null as "keep".
    JSON response = {{"ResponseCode", 0}, {"AccountID", nullptr}, {"SessionKey", nullptr}, {"Avatar", nullptr}};
    backend->updateLoginInfo(response);
    for (const char* k : {"AccountID", "mscode"}) EXPECT_FALSE(prefs->objectForKey(k)) << k;
    EXPECT_FALSE(credentials->secret("PasswordKey"));
    EXPECT_FALSE(credentials->secret("SessionKey"));
    EXPECT_FALSE(backend->accountID);
    EXPECT_FALSE(backend->passwordKey);
    EXPECT_FALSE(backend->sessionKey);
    EXPECT_FALSE(backend->mscode);
    EXPECT_EQ(prefs->stringForKey("AvatarAccount"), "http://img/a.png");

    // A later change of password then stops after "Otp".
    perform([](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("a", "b", "1", h); });
    const json body = http.lastRequest()->json();
    // An absent account id is sent as 0 and the body goes on, whereas an absent `PasswordKey` ends
    // it, so the session key after it is not sent either.
    EXPECT_EQ(body["AccountID"], 0);
    EXPECT_TRUE(body.contains("Otp"));
    EXPECT_FALSE(body.contains("PasswordKey"));
    EXPECT_FALSE(body.contains("SessionKey"));
}

TEST_F(Session, AResponseThatIsNotAnObjectStoresNothing) {
    logIn(kLogin);
    // An array has no members to read. Taking them all as missing would wipe the session, so the
    // response must be ignored as a whole.
    backend->updateLoginInfo(JSON::array({1, 2}));
    EXPECT_EQ(backend->mscode, "MS-7");
    EXPECT_EQ(backend->sessionKey, "SK-7");
    // The id was stored as an integer and is read here as text.
    EXPECT_EQ(prefs->stringForKey("AccountID"), "123");
}

TEST_F(Session, WithoutACredentialStoreTheKeysStayInMemoryOnly) {
    // Switched off before the login, so the keys have no store to go to. They must not fall back
    // to the plain settings.
    credentials->setAvailable(false);
    logIn(kLogin);
    EXPECT_EQ(backend->passwordKey, "PK-7");
    EXPECT_EQ(backend->sessionKey, "SK-7");
    EXPECT_FALSE(prefs->objectForKey("PasswordKey"));
    EXPECT_FALSE(prefs->objectForKey("SessionKey"));
    EXPECT_FALSE(prefs->objectForKey("Password"));
}

TEST_F(Session, APasswordTheCredentialStoreRefusesIsNotRememberedButTheLoginStands) {
    struct Case {
        const char* name;
        bool refuses, remember;
        bool keptAfter, rememberAfter;
    };
    const Case cases[] = {
        {"kept, remembered", false, true, true, true},
        {"refused, was to be remembered", true, true, false, false},
        {"refused, not to be remembered", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set in every row, since the store and the settings carry over from the
        // row before.
        credentials->setRefusesWrites(c.refuses);
        session::setting::isRememberLogin.set(*prefs, c.remember);
        const auto stored = logIn(kLogin);
        EXPECT_EQ(stored.passwordKept, c.keptAfter);
        // This reports the wish as it was before the login, even when the setting has been turned
        // off since. In the second row it is true while `IsRememberLogin` ends false, so a caller
        // can tell that the wish was not met.
        EXPECT_EQ(stored.askedToRemember, c.remember);
        EXPECT_EQ(prefs->boolForKey("IsRememberLogin"), c.rememberAfter);
        EXPECT_EQ(prefs->stringForKey("AccountName"), "0981234567");
        EXPECT_EQ(backend->account, "0981234567");
        EXPECT_EQ(backend->mscode, "MS-7");
        EXPECT_FALSE(prefs->objectForKey("Password"));
    }
}

TEST_F(Session, ARestartLoadsTheSessionButNotTheAccount) {
    logIn(kLogin);
    restart();
    EXPECT_EQ(backend->accountID, "123");
    EXPECT_EQ(backend->passwordKey, "PK-7");
    EXPECT_EQ(backend->sessionKey, "SK-7");
    EXPECT_EQ(backend->mscode, "MS-7");
    // `AccountName` is still in the settings, but a restart does not turn it into the backend's
    // `account`; only a login sets that.
    EXPECT_FALSE(backend->account);
    EXPECT_EQ(session::storedPassword(credentials.get()), "pw-typed");

    // Without `account`, the history body ends after "mscode".
    perform([](BackendManager& b, CompletionHandler h) { b.getHistoryWithCompletionHandler("", "a", "b", "-1", h); });
    EXPECT_EQ(http.lastRequest()->json(), (json{{"mscode", "MS-7"}}));
}

TEST_F(Session, LogoutRemovesTheLoginAndKeepsFirstRunAndMscode) {
    // These three are not part of the login response, so they are set by hand to show which of
    // them a logout keeps, resets or removes.
    prefs->setBool(false, session::key::FirstRun);
    prefs->setBool(true, session::key::IsRememberLogin);
    prefs->setString("3", session::key::AccountTypeID);
    logIn(kLogin);

    // The call gets the settings and the credential store but not the backend, which is why the
    // session in memory is unaffected.
    session::clearLoginData(*prefs, credentials.get());
    // The setting is written as false, not removed, so the key still has a value.
    EXPECT_EQ(prefs->objectForKey("IsRememberLogin"), std::optional<Value>(false));
    EXPECT_EQ(prefs->objectForKey("FirstRun"), std::optional<Value>(false));
    EXPECT_EQ(prefs->stringForKey("mscode"), "MS-7");
    for (const char* k : {"AccountName", "AccountID", "PasswordKey", "SessionKey", "AccountTypeID", "AvatarAccount"})
        EXPECT_FALSE(prefs->objectForKey(k)) << k;
    EXPECT_TRUE(credentials->all().empty());
    // The in-memory session stays until the next login replaces it.
    EXPECT_EQ(backend->sessionKey, "SK-7");

    // A new backend shows what logout left behind: `mscode` is loaded again, the id and both keys
    // are not.
    restart();
    EXPECT_EQ(backend->mscode, "MS-7");
    EXPECT_FALSE(backend->accountID);
    EXPECT_FALSE(backend->passwordKey);
    EXPECT_FALSE(backend->sessionKey);
    EXPECT_FALSE(session::storedPassword(credentials.get()));
}

TEST(DataManager, OneInstanceUnderRacingFirstCallsWithEmptyTexts) {
    // Starts without an instance, so the threads really race to create the first one.
    DataManager::setShareInstance(nullptr);
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<DataManager>> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // Each thread writes only its own slot of a vector sized beforehand, so no lock is
            // needed; the joins make the results visible to this thread.
            seen[i] = DataManager::ShareInstance();
        });
    go = true;
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->accountID(), "");
    EXPECT_EQ(seen[0]->sessionKey(), "");
    EXPECT_EQ(seen[0]->passwordKey(), "");
    // A change made through one pointer has to show through the next call, which proves that the
    // instance is shared and not copied.
    seen[0]->setSessionKey("x");
    EXPECT_EQ(DataManager::ShareInstance()->sessionKey(), "x");

    auto replacement = std::make_shared<DataManager>();
    DataManager::setShareInstance(replacement);
    EXPECT_EQ(DataManager::ShareInstance(), replacement);
    // Drops the replacement so that later tests in this process do not inherit it.
    DataManager::setShareInstance(nullptr);
}

}  // namespace
