/*
 * Exercises the account side of the sandbox over HTTP: sign-up, activation, login, password
 * recovery and password change. Requests go out as JSON through the fixture, and the answers are
 * judged by a numeric code, where 1 is success, zero or less is a refusal, and -49 marks an
 * account still waiting for activation. Codes meant for a phone are read back from the outbox by
 * kind, "activation" or "otp". Steps inside a test depend on the state left by earlier ones, so
 * their order cannot be changed freely.
 */
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

const std::string kDriver = "/Mavrin/api/driver";

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so this only groups the
// tests.
class Accounts : public SandboxTest {};

TEST_F(Accounts, VersionAnswersUnderIos) {
    auto r = http().Get("/Mavrin/api/general/version");
    // The result is empty when no answer arrives, so the test must stop here before dereferencing
    // it.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Compares the whole object, so an additional field in the answer fails the test too.
    EXPECT_EQ(json::parse(r->body), json({{"ios", 2}}));
}

TEST_F(Accounts, RegisterActivateLoginFlow) {
    const std::string phone = "0912000111";
    auto r = post(kDriver + "/checkaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
    // An unknown number must be distinguishable from a waiting one: both give an AccountID of zero
    // or less, but only the waiting one gives -49.
    EXPECT_LE(r["AccountID"].get<int>(), 0);
    EXPECT_NE(r["AccountID"], -49);

    // Registration sends the password digest in uppercase, while login sends it in lowercase.
    r = post(kDriver + "/register", {{"AccountName", phone}, {"Password", md5Upper("Secret123")},
                                     {"TransDate", transDate()}, {"FullName", "Lê Văn C"},
                                     {"Email", "c@example.com"}, {"Passport", "0123"}});
    ASSERT_EQ(r["ResponseCode"], 1) << r.dump();

    // Waiting for activation: -49 both on the check and on login with the right password.
    r = post(kDriver + "/checkaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
    EXPECT_EQ(r["AccountID"], -49);
    r = post(kDriver + "/login", {{"AccountName", phone}, {"Password", md5Lower("Secret123")}, {"TransDate", transDate()}});
    EXPECT_EQ(r["ResponseCode"], -49);
    EXPECT_FALSE(r.contains("SessionKey"));

    // Registering the number again is refused.
    r = post(kDriver + "/register", {{"AccountName", phone}, {"Password", md5Upper("Other1234")},
                                     {"TransDate", transDate()}, {"FullName", "X"}, {"Email", "x@example.com"},
                                     {"Passport", "1"}});
    EXPECT_LT(r["ResponseCode"].get<int>(), 0);

    // A code for another account, or the right code without the account name, does not activate.
    std::string code = lastOutboxCode(phone, "activation");
    ASSERT_EQ(code.size(), 6u);
    // This digest covers the code alone; the accepted form, used further down, puts the phone
    // number in front of it.
    r = post(kDriver + "/activate", {{"AccountName", phone}, {"VerifyCode", md5Upper(code)}, {"TransDate", transDate()}});
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);
    // Resending replaces the code: the old one no longer works.
    r = post(kDriver + "/resendactivecode", {{"AccountName", phone}});
    EXPECT_EQ(r["ResponseCode"], 1);
    EXPECT_FALSE(r["Desc"].get<std::string>().empty());
    std::string fresh = lastOutboxCode(phone, "activation");
    // A newly drawn code may happen to equal the old one. Trying it then would activate the
    // account and break both this check and the activation below.
    if (fresh != code) {
        r = post(kDriver + "/activate",
                 {{"AccountName", phone}, {"VerifyCode", md5Upper(phone + code)}, {"TransDate", transDate()}});
        EXPECT_LE(r["ResponseCode"].get<int>(), 0);
    }
    // The digest is taken over phone and code joined: for a code of 123456 it would cover
    // "0912000111123456".
    r = post(kDriver + "/activate", {{"AccountName", phone}, {"VerifyCode", md5Upper(phone + fresh)}, {"TransDate", transDate()}});
    ASSERT_EQ(r["ResponseCode"], 1) << r.dump();

    r = post(kDriver + "/checkaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
    EXPECT_GT(r["AccountID"].get<int>(), 0);
    r = post(kDriver + "/login", {{"AccountName", phone}, {"Password", md5Lower("Secret123")}, {"TransDate", transDate()}});
    ASSERT_EQ(r["ResponseCode"], 1);
    for (const char* key : {"PasswordKey", "SessionKey", "mscode"}) EXPECT_EQ(r[key].get<std::string>().size(), 32u) << key;
    // The type matters as well as the value, because /changepass refuses the same id sent as text.
    EXPECT_TRUE(r["AccountID"].is_number_integer());
    EXPECT_TRUE(r.contains("Avatar"));

    r = post(kDriver + "/getaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
    EXPECT_EQ(r["ResponseCode"], 1);
    EXPECT_EQ(r["Fullname"], "Lê Văn C");
    EXPECT_EQ(r["Email"], "c@example.com");
    // The passport number must stay text: as a number it would lose its leading zero.
    EXPECT_EQ(r["Passport"], "0123");
}

// Each row differs from a working login in the phone, the password or the letter case of the
// digest. Every one must be refused with a reason and without a session.
TEST_F(Accounts, LoginRefusals) {
    struct Case {
        const char* what;
        json body;
    } cases[] = {
        {"wrong password", {{"AccountName", "0981234567"}, {"Password", md5Lower("Wrong1234")}, {"TransDate", transDate()}}},
        {"uppercase digest", {{"AccountName", "0981234567"}, {"Password", md5Upper("Taxi2024")}, {"TransDate", transDate()}}},
        {"unknown phone", {{"AccountName", "0981111111"}, {"Password", md5Lower("Taxi2024")}, {"TransDate", transDate()}}},
        {"empty stored login", {{"AccountName", ""}, {"Password", md5Lower("")}, {"TransDate", transDate()}}},
    };
    for (const auto& c : cases) {
        auto r = post(kDriver + "/login", c.body);
        EXPECT_LT(r["ResponseCode"].get<int>(), 0) << c.what;
        // -49 would wrongly send the user to activation, so these refusals must use another code.
        EXPECT_NE(r["ResponseCode"], -49) << c.what;
        EXPECT_FALSE(r["Desc"].get<std::string>().empty()) << c.what;
        EXPECT_FALSE(r.contains("SessionKey")) << c.what;
    }
    // Phone typed with blanks around it still signs in.
    auto r = post(kDriver + "/login", {{"AccountName", " 0981234567 "}, {"Password", md5Lower("Taxi2024")}, {"TransDate", transDate()}});
    // Doubles as the control for the table: the same phone and password are accepted, so the rows
    // above fail because of what they change.
    EXPECT_EQ(r["ResponseCode"], 1);
}

// Uses EXPECT because ASSERT needs a function returning void. With no answer it returns a null
// json, so a caller's check of a field fails instead of crashing.
json otpFor(SandboxTest&, httplib::Client& http, const std::string& phone) {
    auto r = http.Post("/sandbox/otp", json{{"AccountName", phone}}.dump(), "application/json");
    EXPECT_TRUE(r);
    return r ? json::parse(r->body) : json();
}

class Passwords : public SandboxTest {};

TEST_F(Passwords, ResetChecksOtpAndCipher) {
    const std::string phone = registerAndActivate("0912000222", "First1234");
    // No code issued yet.
    auto r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", "123456"}, {"NewPassword", cipher("Second123")}});
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);

    auto issued = otpFor(*this, http(), phone);
    ASSERT_EQ(issued["ResponseCode"], 1);
    std::string otp = lastOutboxCode(phone, "otp");
    EXPECT_EQ(issued["Otp"], otp);

    // Picks a code sure to differ from the real one: "000000" normally, "111111" if the real code
    // is "000000".
    std::string wrongOtp = otp == "000000" ? "111111" : "000000";
    r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", wrongOtp}, {"NewPassword", cipher("Second123")}});
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);
    // Ciphered under another key, or not Base64 at all.
    for (const std::string& bad : {cipher("Second123", "000000000000000000000000"), std::string("@@not base64@@")}) {
        r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", otp}, {"NewPassword", bad}});
        EXPECT_LE(r["ResponseCode"].get<int>(), 0) << bad;
    }
    // One wrong code and two unreadable passwords were refused since the code was issued, yet it
    // still works: a refused attempt does not spend it.
    r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", otp}, {"NewPassword", cipher("Second123")}});
    ASSERT_EQ(r["ResponseCode"], 1) << r.dump();
    EXPECT_FALSE(r["Desc"].get<std::string>().empty());
    // The code is spent.
    r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", otp}, {"NewPassword", cipher("Third1234")}});
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);

    r = post(kDriver + "/login", {{"AccountName", phone}, {"Password", md5Lower("First1234")}, {"TransDate", transDate()}});
    EXPECT_LT(r["ResponseCode"].get<int>(), 0);
    r = post(kDriver + "/login", {{"AccountName", phone}, {"Password", md5Lower("Second123")}, {"TransDate", transDate()}});
    EXPECT_EQ(r["ResponseCode"], 1);
}

TEST_F(Passwords, TheAccountCheckTextsARecoveryCodeToAnActivatedAccountOnly) {
    const std::string active = registerAndActivate("0912000444", "First1234");
    const std::string waiting = "0912000555", unknown = "0912000666";
    auto r = post(kDriver + "/register", {{"AccountName", waiting}, {"Password", md5Upper("First1234")},
                                          {"TransDate", transDate()}, {"FullName", "Chờ Kích Hoạt"},
                                          {"Email", "w@example.com"}, {"Passport", "0123"}});
    ASSERT_EQ(r["ResponseCode"], 1) << r.dump();
    for (const auto& phone : {unknown, waiting}) {
        SCOPED_TRACE(phone);
        r = post(kDriver + "/checkaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
        EXPECT_LE(r["AccountID"].get<int>(), 0);
        // The kind matters for the waiting account, whose registration leaves an "activation" code
        // in the outbox.
        EXPECT_EQ(lastOutboxCode(phone, "otp"), "");
    }

    // /sandbox/otp is not called in this test, so the code read next can only come from this
    // check.
    r = post(kDriver + "/checkaccount", {{"AccountName", active}, {"TransDate", transDate()}});
    EXPECT_GT(r["AccountID"].get<int>(), 0);
    const std::string otp = lastOutboxCode(active, "otp");
    ASSERT_EQ(otp.size(), 6u);
    r = post(kDriver + "/reset", {{"AccountName", active}, {"Otp", otp}, {"NewPassword", cipher("Second123")}});
    EXPECT_EQ(r["ResponseCode"], 1) << r.dump();
}

TEST_F(Passwords, WrongOtpGuessesBurnTheCode) {
    const std::string phone = registerAndActivate("0912000333", "First1234");
    otpFor(*this, http(), phone);
    std::string otp = lastOutboxCode(phone, "otp");
    std::string wrong = otp == "000000" ? "111111" : "000000";
    // The answers to the five wrong guesses are ignored; what counts is that the correct code is
    // refused on the sixth try.
    for (int i = 0; i < 5; ++i)
        post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", wrong}, {"NewPassword", cipher("Second123")}});
    auto r = post(kDriver + "/reset", {{"AccountName", phone}, {"Otp", otp}, {"NewPassword", cipher("Second123")}});
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);
}

TEST_F(Passwords, ChangePassChecksSessionOldPasswordAndOtp) {
    auto s = loginDemo();
    otpFor(*this, http(), s.account);
    std::string otp = lastOutboxCode(s.account, "otp");
    // Builds a request that is valid in every field, then overlays the given changes, so a refusal
    // can be traced to the one field replaced.
    auto body = [&](json changes) {
        json b = {{"AccountID", s.accountId},        {"Password", cipher("Taxi2024")}, {"PasswordNew", cipher("Newpass99")},
                  {"TransDate", transDate()},        {"Otp", otp},                     {"PasswordKey", s.passwordKey},
                  {"SessionKey", s.sessionKey}};
        // body({}) passes a null json, not an empty object, and update throws on null; the check
        // lets that call mean "no changes".
        if (changes.is_object()) b.update(changes);
        return b;
    };
    struct Case {
        const char* what;
        json changes;
    } refusals[] = {
        {"wrong session key", {{"SessionKey", std::string(32, '0')}}},
        {"wrong password key", {{"PasswordKey", std::string(32, '0')}}},
        {"other account", {{"AccountID", s.accountId + 1}}},
        {"wrong old password", {{"Password", cipher("Nottaxi2024")}}},
        {"wrong cipher", {{"PasswordNew", cipher("Newpass99", "abcdefabcdefabcdefabcdef")}}},
        {"wrong otp", {{"Otp", otp == "000000" ? "111111" : "000000"}}},
    };
    // These refusals must leave the code usable, since the valid request after them sends the same
    // one.
    for (const auto& c : refusals) {
        auto r = post(kDriver + "/changepass", body(c.changes));
        EXPECT_LE(r["ResponseCode"].get<int>(), 0) << c.what;
        EXPECT_FALSE(r["Desc"].get<std::string>().empty()) << c.what;
    }
    // AccountID sent as text is a type error, not a match.
    auto r = post(kDriver + "/changepass", body({{"AccountID", std::to_string(s.accountId)}}));
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);

    r = post(kDriver + "/changepass", body({}));
    ASSERT_EQ(r["ResponseCode"], 1) << r.dump();
    r = post(kDriver + "/login", {{"AccountName", s.account}, {"Password", md5Lower("Newpass99")}, {"TransDate", transDate()}});
    EXPECT_EQ(r["ResponseCode"], 1);
    // The same code cannot change it again.
    r = post(kDriver + "/changepass", body({{"Password", cipher("Newpass99")}}));
    // The request already carries the new password as the current one, so an outdated password
    // cannot be what refuses it.
    EXPECT_LE(r["ResponseCode"].get<int>(), 0);
}

}  // namespace
}  // namespace sandboxtest
