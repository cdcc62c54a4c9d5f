/*
 * Keeps a sandbox server's accounts: registration, activation, sign-in, one-time codes and
 * password changes. The request handlers read their fields from a Body, test body.ok() once, check
 * the formats and only then go to the database. They write under db_.lock() inside a Transaction,
 * with password digests worked out before the lock is taken, while plain lookups use a reader.
 * Codes and session keys are stored as digests; the readable values go out through the outbox or
 * the login reply.
 */
#include "server/Accounts.h"

#include <regex>

#include "server/Clock.h"
#include "server/Envelope.h"
#include "server/Log.h"
#include "server/Secrets.h"
#include "service/crypto/Crypto.h"

namespace sandbox {

namespace {

const std::string kBadPhone = "Số điện thoại không hợp lệ";
const std::string kNoAccount = "Tài khoản không tồn tại";
const std::string kBadLogin = "Số điện thoại hoặc mật khẩu không đúng";
const std::string kBadCipher = "Dữ liệu mật khẩu không hợp lệ";
const std::string kBadOtp = "Mã OTP không đúng hoặc đã hết hạn";

// Handlers read all their fields first and then call this if body.ok() is false, so one test
// covers every field.
nlohmann::json badRequest(const Body& body) { return driverReply(code::BadRequest, body.error()); }

// "yyMMddHHmmss", as the client stamps its requests.
bool isTransDate(const std::string& text) {
    // Built once, on the first call, and shared by later ones. The pairs are year, month, day,
    // hour, minute and second, so "250131235959" passes while month 13 or hour 24 does not.
    // regex_match demands that the whole text fits, so extra characters before or after are
    // refused.
    static const std::regex pattern("[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]");
    return std::regex_match(text, pattern);
}

// The address form the registration accepts, [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4} in
// full, checked by hand: std::regex recurses once per character and a long address overflows
// the worker's stack. The top-level part has no ".", so it follows the last "." of the domain.
bool isEmailAddress(const std::string& text) {
    auto isAlnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The split is at the first "@". A second one falls into the domain, where the character loop
    // refuses it.
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0) return false;
    for (std::size_t i = 0; i < at; ++i) {
        const char c = text[i];
        if (!isAlnum(c) && std::string_view("._%+-").find(c) == std::string_view::npos) return false;
    }
    const std::string_view domain = std::string_view(text).substr(at + 1);
    for (char c : domain) {
        if (!isAlnum(c) && c != '.' && c != '-') return false;
    }
    const auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view top = domain.substr(dot + 1);
    if (top.size() < 2 || top.size() > 4) return false;
    for (char c : top) {
        if (!isLetter(c)) return false;
    }
    return true;
}

// Salted digest of a short code: "SALT$SHA256(SALT VALUE)".
std::string codeDigest(const std::string& value) {
    // The salt is new for each call, so equal codes give different stored texts and a value can be
    // tested only through codeMatches, which reads the salt back from in front of the "$".
    std::string salt = randomHex(8);
    return salt + "$" + tokenDigest(salt + value);
}

bool codeMatches(const std::string& digests, const std::string& value) {
    // Several comma-separated digests: any may match.
    std::size_t start = 0;
    // The bound includes size() so that the last entry is handled like the others. With an empty
    // list there is one pass over an empty entry, which has no "$" and is skipped; start then
    // becomes 1 and the loop ends with false.
    while (start <= digests.size()) {
        auto end = digests.find(',', start);
        if (end == std::string::npos) end = digests.size();
        std::string one = digests.substr(start, end - start);
        auto dollar = one.find('$');
        // The salt before the "$" is put in front of the value exactly as codeDigest did, and the
        // two digests are compared in constant time so that the duration does not tell how much of
        // them agrees.
        if (dollar != std::string::npos &&
            constantTimeEqual(tokenDigest(one.substr(0, dollar) + value), one.substr(dollar + 1)))
            return true;
        start = end + 1;
    }
    return false;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Trims blanks and accepts 10 or 11 ASCII digits, nothing else: a leading "+" or spaces inside
// make it empty. The account lookups by name in the handlers go through this form, so the phone
// column must hold it as well.
std::optional<std::string> Accounts::canonicalPhone(const std::string& text) {
    std::string t = trim(text);
    if (t.size() < 10 || t.size() > 11) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    return t;
}

// Pads the id with zeros to at least six digits: 42 gives "MS000042". A longer id is kept whole,
// so 1234567 gives "MS1234567". The size test also stops the unsigned subtraction from wrapping
// round for such ids.
std::string Accounts::merchantCode(std::int64_t accountId) {
    std::string n = std::to_string(accountId);
    return "MS" + std::string(n.size() < 6 ? 6 - n.size() : 0, '0') + n;
}

namespace {

// A template so that the same query serves both the writing connection and a Reader.
template <class Connection>
std::optional<Session> selectSession(Connection& c, const std::string& mscode) {
    auto s = c.prepare(
        "SELECT s.id, s.account_id, a.phone FROM sessions s JOIN accounts a ON a.id = s.account_id "
        "WHERE s.mscode = ? AND s.expires_at > ? AND a.activated = 1");
    // The table holds the digest of mscode, so the value sent is digested before the search. A
    // session counts only while expires_at lies in the future, which is why setting it to 0
    // elsewhere ends the session at once.
    s.bind(1, tokenDigest(mscode)).bind(2, nowSeconds());
    if (!s.step()) return std::nullopt;
    return Session{s.integer(0), s.integer(1), s.text(2)};
}

template <class Connection>
std::optional<Session> selectSellerSession(Connection& c, const std::string& mscode, const std::string& saleAccount) {
    auto phone = Accounts::canonicalPhone(saleAccount);
    if (!phone) return std::nullopt;
    auto session = selectSession(c, mscode);
    // The session alone is not enough: its account must also be the seller named in the request.
    // Both sides are in canonical form, so blanks around the name sent make no difference.
    if (!session || session->phone != *phone) return std::nullopt;
    return session;
}

}  // namespace

template <class Connection>
std::optional<Accounts::AccountRow> Accounts::findOn(Connection& c, const std::string& phone) {
    auto s = c.prepare(
        "SELECT id, phone, password_digest, full_name, email, passport, activated, avatar FROM accounts WHERE phone = ?");
    s.bind(1, phone);
    if (!s.step()) return std::nullopt;
    // The indexes follow the SELECT list, but the row takes avatar (7) before activated (6), so a
    // change to either order must be made in both places. The last value tells a NULL avatar from
    // an empty file name.
    return AccountRow{s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(7), s.integer(6) != 0,
                      !s.isNull(7)};
}

std::optional<Accounts::AccountRow> Accounts::find(const std::string& phone) { return findOn(db_, phone); }

std::optional<Accounts::AccountRow> Accounts::find(Reader& reader, const std::string& phone) {
    return findOn(reader, phone);
}

std::optional<Accounts::AccountRow> Accounts::findById(Reader& reader, std::int64_t id) {
    std::string phone;
    {
        auto s = reader.prepare("SELECT phone FROM accounts WHERE id = ?");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        phone = s.text(0);
    }
    return find(reader, phone);
}

// Stores the digest as given, so callers must pass the result of passwordDigest and never a
// password. The phone is not checked here and has to be canonical already.
std::int64_t Accounts::insertAccount(const std::string& phone, const std::string& digest, const std::string& fullName,
                                     const std::string& email, const std::string& passport, bool activated) {
    db_.prepare(
           "INSERT INTO accounts(phone, password_digest, full_name, email, passport, activated, created_at) "
           "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, phone)
        .bind(2, digest)
        .bind(3, fullName)
        .bind(4, email)
        .bind(5, passport)
        .bind(6, std::int64_t{activated ? 1 : 0})
        .bind(7, nowSeconds())
        .run();
    // Read straight after the insert; another insert on this connection in between would give the
    // id of the wrong row.
    return db_.lastInsertId();
}

// Takes the password in plain form, unlike registerAccount, which receives the client's MD5.
// Digesting the MD5 here makes both kinds of account pass the same check in login. No activation
// code is issued, so the caller decides through activated whether the account can be used.
std::int64_t Accounts::createAccount(const std::string& phone, const std::string& password,
                                     const std::string& fullName, const std::string& email,
                                     const std::string& passport, bool activated) {
    // The stored form is a salted digest of what the client sends: the uppercase MD5.
    return insertAccount(phone, passwordDigest(crypto::md5Hex(password)), fullName, email, passport, activated);
}

std::optional<std::int64_t> Accounts::accountId(const std::string& phone) {
    auto account = find(phone);
    if (!account) return std::nullopt;
    return account->id;
}

void Accounts::setAvatarIfNone(std::int64_t accountId, const std::string& fileName) {
    // The NULL test is part of the update itself, so a picture already set is never replaced and
    // no separate read is needed.
    db_.prepare("UPDATE accounts SET avatar = ? WHERE id = ? AND avatar IS NULL").bind(1, fileName).bind(2, accountId).run();
}

// Call with the lock held and a transaction open, as registerAccount and resendActiveCode do, so
// that retiring the old codes and adding the new one take effect together.
std::string Accounts::issueActivationCode(const AccountRow& account, const std::string& nameAsSent) {
    std::string c = randomDigits(6);
    // The client proves the code as MD5(account name + code), over the name exactly as it typed it.
    std::string digests = codeDigest(crypto::md5Hex(account.phone + c));
    // If the user typed the phone with a blank after it, the client's MD5 covers that blank too.
    // The second digest accepts that form, and codeMatches tries both; when the two names are
    // equal one digest is enough.
    if (nameAsSent != account.phone) digests.append(",").append(codeDigest(crypto::md5Hex(nameAsSent + c)));
    // Earlier unused codes are retired first, so only the newest message sent to the user can
    // activate the account.
    db_.prepare("UPDATE codes SET used = 1 WHERE account_id = ? AND kind = 'activation' AND used = 0")
        .bind(1, account.id)
        .run();
    db_.prepare("INSERT INTO codes(account_id, kind, digest, expires_at) VALUES(?, 'activation', ?, ?)")
        .bind(1, account.id)
        .bind(2, digests)
        .bind(3, nowSeconds() + kCodeLifetime)
        .run();
    outbox_.send(account.phone, "activation", c);
    return c;
}

// Needs the lock and a transaction from the caller, which issueOtp provides. Unlike an activation
// code, the digest covers the bare digits, because reset and changePass receive the code itself
// and not an MD5 of it.
std::string Accounts::issueOtpLocked(const AccountRow& account) {
    std::string c = randomDigits(6);
    db_.prepare("UPDATE codes SET used = 1 WHERE account_id = ? AND kind = 'otp' AND used = 0")
        .bind(1, account.id)
        .run();
    db_.prepare("INSERT INTO codes(account_id, kind, digest, expires_at) VALUES(?, 'otp', ?, ?)")
        .bind(1, account.id)
        .bind(2, codeDigest(c))
        .bind(3, nowSeconds() + kCodeLifetime)
        .run();
    outbox_.send(account.phone, "otp", c);
    return c;
}

// Tests the value against the newest unused and unexpired code of that kind. Both outcomes write:
// a match marks the code used, a miss raises its attempt count. The caller must therefore hold the
// lock and commit its transaction even when this returns false.
bool Accounts::consumeCode(std::int64_t accountId, const std::string& kind, const std::string& value) {
    auto s = db_.prepare(
        "SELECT id, digest, attempts FROM codes WHERE account_id = ? AND kind = ? AND used = 0 AND expires_at > ? "
        "ORDER BY id DESC LIMIT 1");
    s.bind(1, accountId).bind(2, kind).bind(3, nowSeconds());
    if (!s.step()) return false;
    std::int64_t id = s.integer(0);
    if (codeMatches(s.text(1), value)) {
        db_.prepare("UPDATE codes SET used = 1 WHERE id = ?").bind(1, id).run();
        return true;
    }
    // Too many wrong guesses burn the code.
    db_.prepare("UPDATE codes SET attempts = attempts + 1, used = (attempts + 1 >= ?) WHERE id = ?")
        .bind(1, std::int64_t{kMaxCodeAttempts})
        .bind(2, id)
        .run();
    return false;
}

std::optional<std::string> Accounts::decipher(const std::string& cipherText) const {
    std::string bytes = crypto::base64Decode(cipherText);
    // The decoder returns only bytes, so empty output is taken as a failure. Empty deciphered text
    // is refused below too, which means that an empty password never reaches a digest.
    if (bytes.empty()) return std::nullopt;
    auto r = crypto::tripleDesEcb(false, cipherKey_, bytes);
    if (r.status != crypto::CipherStatus::Success || r.bytes.empty()) return std::nullopt;
    return r.bytes;
}

std::optional<Session> Accounts::sessionByMscode(const std::string& mscode) { return selectSession(db_, mscode); }

std::optional<Session> Accounts::sessionByMscode(Reader& reader, const std::string& mscode) {
    return selectSession(reader, mscode);
}

std::optional<Session> Accounts::sellerSession(const std::string& mscode, const std::string& saleAccount) {
    return selectSellerSession(db_, mscode, saleAccount);
}

std::optional<Session> Accounts::sellerSession(Reader& reader, const std::string& mscode,
                                               const std::string& saleAccount) {
    return selectSellerSession(reader, mscode, saleAccount);
}

nlohmann::json Accounts::registerAccount(Body& body) {
    auto name = body.text("AccountName");
    auto password = body.text("Password");
    auto transDate = body.text("TransDate");
    auto fullName = body.line("FullName");
    auto email = body.line("Email");
    auto passport = body.line("Passport");
    if (!body.ok()) return badRequest(body);
    auto phone = canonicalPhone(name);
    if (!phone) return driverReply(code::BadRequest, kBadPhone);
    // The password arrives as 32 hexadecimal digits and is never seen in plain form here. It is
    // digested as sent, so its case matters: login raises its own value to uppercase to meet this
    // one.
    if (!isHex(password, 32, true)) return driverReply(code::BadRequest, "Mật khẩu không hợp lệ");
    if (!isTransDate(transDate)) return driverReply(code::BadRequest, message::BadTransDate);
    if (trim(fullName).empty()) return driverReply(code::BadRequest, "Vui lòng nhập họ tên");
    if (!isEmailAddress(email)) return driverReply(code::BadRequest, "Email không hợp lệ");
    if (trim(passport).empty()) return driverReply(code::BadRequest, "Vui lòng nhập số CMND");

    std::string digest = passwordDigest(password);
    // Lock first, then transaction: locals are destroyed in reverse order, so the transaction ends
    // before the lock is released.
    auto guard = db_.lock();
    Transaction tx(db_);
    // Looked up inside the lock, so two requests for the same phone cannot both find it free.
    if (find(*phone)) return driverReply(code::Refused, "Số điện thoại đã được đăng ký");
    insertAccount(*phone, digest, trim(fullName), email, trim(passport), false);
    auto account = find(*phone);
    // Passes the name as it was sent and not the canonical phone, since the client's proof is
    // computed over the typed text.
    issueActivationCode(*account, name);
    tx.commit();
    logLine("account registered: " + *phone);
    return driverReply(code::Ok, "Đăng ký thành công. Mã kích hoạt đã được gửi tới số điện thoại của bạn");
}

nlohmann::json Accounts::activate(Body& body) {
    auto name = body.text("AccountName");
    auto verifyCode = body.text("VerifyCode");
    auto transDate = body.text("TransDate");
    if (!body.ok()) return badRequest(body);
    auto phone = canonicalPhone(name);
    if (!phone) return driverReply(code::BadRequest, kBadPhone);
    if (!isTransDate(transDate)) return driverReply(code::BadRequest, message::BadTransDate);
    auto guard = db_.lock();
    Transaction tx(db_);
    auto account = find(*phone);
    if (!account) return driverReply(code::Refused, kNoAccount);
    if (account->activated) return driverReply(code::Refused, "Tài khoản đã được kích hoạt");
    // A value that is not 32 hexadecimal digits is refused before consumeCode is called, so it
    // uses up none of the attempts.
    if (!isHex(verifyCode, 32, true) || !consumeCode(account->id, "activation", verifyCode)) {
        tx.commit();  // keeps the failed-attempt count
        return driverReply(code::Refused, "Mã kích hoạt không đúng hoặc đã hết hạn");
    }
    db_.prepare("UPDATE accounts SET activated = 1 WHERE id = ?").bind(1, account->id).run();
    tx.commit();
    logLine("account activated: " + *phone);
    return driverReply(code::Ok, "Kích hoạt tài khoản thành công");
}

nlohmann::json Accounts::resendActiveCode(Body& body) {
    auto name = body.text("AccountName");
    if (!body.ok()) return badRequest(body);
    auto phone = canonicalPhone(name);
    if (!phone) return driverReply(code::BadRequest, kBadPhone);
    auto guard = db_.lock();
    Transaction tx(db_);
    auto account = find(*phone);
    if (!account) return driverReply(code::Refused, kNoAccount);
    if (account->activated) return driverReply(code::Refused, "Tài khoản đã được kích hoạt");
    // This also retires the code sent before, so an older message stops working once a new one is
    // asked for.
    issueActivationCode(*account, name);
    tx.commit();
    return driverReply(code::Ok, "Mã kích hoạt mới đã được gửi tới số điện thoại của bạn");
}

nlohmann::json Accounts::login(Body& body) {
    auto name = body.text("AccountName");
    auto password = body.text("Password");
    auto transDate = body.text("TransDate");
    if (!body.ok()) return badRequest(body);
    if (!isTransDate(transDate)) return driverReply(code::BadRequest, message::BadTransDate);
    auto phone = canonicalPhone(name);
    // A malformed name or password gets the same reply as a wrong one, so the client cannot tell
    // which of the two failed.
    if (!phone || !isHex(password, 32, false)) return driverReply(code::Refused, kBadLogin);

    std::optional<AccountRow> account;
    {
        auto reader = db_.reader();
        account = find(reader, *phone);
    }
    // The slow digest is checked outside the lock; the client sends lowercase, registration uppercase.
    if (!account || !passwordMatches(account->passwordDigest, upperHex(password)))
        return driverReply(code::Refused, kBadLogin);
    // Tested after the password, so only a caller who knows it learns that the account is waiting
    // for activation.
    if (!account->activated) return driverReply(code::NotActivated, "Tài khoản chưa được kích hoạt");

    std::string passwordKey = randomHex(16), sessionKey = randomHex(16), mscode = randomHex(16);
    auto guard = db_.lock();
    Transaction tx(db_);
    // Expired sessions are cleared at each login, except those that access_tokens rows still refer
    // to.
    db_.prepare("DELETE FROM sessions WHERE expires_at <= ? AND id NOT IN (SELECT session_id FROM access_tokens)")
        .bind(1, nowSeconds())
        .run();
    // Only digests are stored. The readable keys exist in this call and go out in the reply below,
    // so a client that loses them has to log in again.
    db_.prepare("INSERT INTO sessions(account_id, password_key, session_key, mscode, expires_at) VALUES(?, ?, ?, ?, ?)")
        .bind(1, account->id)
        .bind(2, tokenDigest(passwordKey))
        .bind(3, tokenDigest(sessionKey))
        .bind(4, tokenDigest(mscode))
        .bind(5, nowSeconds() + kSessionLifetime)
        .run();
    tx.commit();
    logLine("login: " + *phone);
    auto reply = driverReply(code::Ok, "Đăng nhập thành công");
    reply["AccountID"] = account->id;
    reply["PasswordKey"] = passwordKey;
    reply["SessionKey"] = sessionKey;
    reply["mscode"] = mscode;
    // The column holds a picture's file name; the client gets the address to load it from.
    bool picture = account->hasAvatar && !avatarBase_.empty();
    reply["Avatar"] = picture ? nlohmann::json(avatarBase_ + account->avatar) : nlohmann::json(nullptr);
    reply["Fullname"] = account->fullName;
    return reply;
}

nlohmann::json Accounts::checkAccount(Body& body) {
    auto name = body.text("AccountName");
    auto transDate = body.text("TransDate");
    if (!body.ok()) {
        auto r = badRequest(body);
        // AccountID is part of each reply of this method: 0 for a refused request or an unknown
        // phone, the NotActivated code for an account still waiting, and the real id otherwise.
        r["AccountID"] = 0;
        return r;
    }
    auto phone = canonicalPhone(name);
    if (!phone || !isTransDate(transDate)) {
        auto r = driverReply(code::BadRequest, phone ? message::BadTransDate : kBadPhone);
        r["AccountID"] = 0;
        return r;
    }
    auto reader = db_.reader();
    auto account = find(reader, *phone);
    if (!account) {
        auto r = driverReply(0, "Số điện thoại chưa được đăng ký");
        r["AccountID"] = 0;
        return r;
    }
    if (!account->activated) {
        auto r = driverReply(code::NotActivated, "Tài khoản đang chờ kích hoạt");
        r["AccountID"] = code::NotActivated;
        return r;
    }
    auto r = driverReply(code::Ok, "Tài khoản đã tồn tại");
    r["AccountID"] = account->id;
    return r;
}

nlohmann::json Accounts::getAccount(Body& body) {
    auto name = body.text("AccountName");
    auto transDate = body.text("TransDate");
    if (!body.ok()) return badRequest(body);
    auto phone = canonicalPhone(name);
    if (!phone) return driverReply(code::BadRequest, kBadPhone);
    if (!isTransDate(transDate)) return driverReply(code::BadRequest, message::BadTransDate);
    // Nothing is written here, so a reader is enough and the lock is not taken.
    auto reader = db_.reader();
    auto account = find(reader, *phone);
    if (!account) return driverReply(code::Refused, kNoAccount);
    auto r = driverReply(code::Ok, "Thành công");
    r["Fullname"] = account->fullName;
    r["Email"] = account->email;
    r["Passport"] = account->passport;
    return r;
}

// Returns nothing for a malformed phone, an unknown account or one not yet activated, and in those
// cases no code is stored or sent.
std::optional<std::string> Accounts::issueOtp(const std::string& accountName) {
    auto phone = canonicalPhone(accountName);
    if (!phone) return std::nullopt;
    auto guard = db_.lock();
    Transaction tx(db_);
    auto account = find(*phone);
    if (!account || !account->activated) return std::nullopt;
    std::string c = issueOtpLocked(*account);
    tx.commit();
    return c;
}

nlohmann::json Accounts::reset(Body& body) {
    auto name = body.text("AccountName");
    auto otp = body.text("Otp");
    auto newPassword = body.text("NewPassword");
    if (!body.ok()) return badRequest(body);
    auto phone = canonicalPhone(name);
    if (!phone) return driverReply(code::BadRequest, kBadPhone);
    auto plain = decipher(newPassword);
    if (!plain) return driverReply(code::BadRequest, kBadCipher);
    // The deciphered password is plain text, so it goes through MD5 first to reach the form that
    // login compares. This is done before the lock so that the slow digest does not hold up other
    // writers.
    std::string digest = passwordDigest(crypto::md5Hex(*plain));

    auto guard = db_.lock();
    Transaction tx(db_);
    auto account = find(*phone);
    if (!account || !account->activated) return driverReply(code::Refused, kNoAccount);
    if (!consumeCode(account->id, "otp", trim(otp))) {
        // Committed although the request is refused: this stores the failed attempt that
        // consumeCode has just counted, without which the limit on guesses would never be reached.
        tx.commit();
        return driverReply(code::Refused, kBadOtp);
    }
    db_.prepare("UPDATE accounts SET password_digest = ? WHERE id = ?").bind(1, digest).bind(2, account->id).run();
    // A recovered password ends every session opened with the old one.
    db_.prepare("UPDATE sessions SET expires_at = 0 WHERE account_id = ?").bind(1, account->id).run();
    tx.commit();
    logLine("password reset: " + *phone);
    return driverReply(code::Ok, "Đặt lại mật khẩu thành công. Vui lòng đăng nhập bằng mật khẩu mới");
}

nlohmann::json Accounts::changePass(Body& body) {
    auto accountId = body.integer("AccountID");
    auto oldCipher = body.text("Password");
    auto newCipher = body.text("PasswordNew");
    auto transDate = body.text("TransDate");
    auto otp = body.text("Otp");
    auto passwordKey = body.text("PasswordKey");
    auto sessionKey = body.text("SessionKey");
    if (!body.ok()) return badRequest(body);
    if (!isTransDate(transDate)) return driverReply(code::BadRequest, message::BadTransDate);
    auto oldPlain = decipher(oldCipher);
    auto newPlain = decipher(newCipher);
    if (!oldPlain || !newPlain) return driverReply(code::BadRequest, kBadCipher);

    std::optional<AccountRow> account;
    // Remembered from the check below so that the final update can leave out the session making
    // this request.
    std::int64_t sessionId = 0;
    {
        auto reader = db_.reader();
        {
            auto s = reader.prepare(
                "SELECT id FROM sessions WHERE account_id = ? AND password_key = ? AND session_key = ? AND expires_at > ?");
            // Account id and both keys must match the same live row; keys from two different
            // sessions of one account do not pass.
            s.bind(1, accountId).bind(2, tokenDigest(passwordKey)).bind(3, tokenDigest(sessionKey)).bind(4, nowSeconds());
            if (!s.step()) return driverReply(code::InvalidSession, message::BadSession);
            sessionId = s.integer(0);
        }
        account = findById(reader, accountId);
    }
    if (!account) return driverReply(code::InvalidSession, message::BadSession);
    // The old password is asked for even with a valid session, and it is tested before the
    // one-time code, so a mistake in it does not use up an attempt.
    if (!passwordMatches(account->passwordDigest, crypto::md5Hex(*oldPlain)))
        return driverReply(code::Refused, "Mật khẩu cũ không đúng");
    std::string digest = passwordDigest(crypto::md5Hex(*newPlain));

    auto guard = db_.lock();
    Transaction tx(db_);
    // The code is trimmed because users may send blanks around it, while its digest was made from
    // the digits alone.
    if (!consumeCode(account->id, "otp", trim(otp))) {
        tx.commit();
        return driverReply(code::Refused, kBadOtp);
    }
    db_.prepare("UPDATE accounts SET password_digest = ? WHERE id = ?").bind(1, digest).bind(2, account->id).run();
    // Other devices must sign in again; this one keeps its session.
    db_.prepare("UPDATE sessions SET expires_at = 0 WHERE account_id = ? AND id <> ?")
        .bind(1, account->id)
        .bind(2, sessionId)
        .run();
    tx.commit();
    logLine("password changed: " + account->phone);
    return driverReply(code::Ok, "Đổi mật khẩu thành công");
}

}  // namespace sandbox
