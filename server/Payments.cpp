/*
 * Takes card and one-time-code payments for a seller's session and lists the transactions they
 * leave. A card payment needs two calls: customerLogin trades the holder's password for an access
 * token, and payment spends it. A one-time payment spends a code that issueOneTimeCode made
 * beforehand. Both paths check and spend under the database lock in one transaction, together with
 * the row from recordTransaction, so a refusal on the way leaves neither a record nor a spent
 * code. Tokens and codes are looked up by digest, as their plain text is not stored.
 */
#include "server/Payments.h"

#include "server/Clock.h"
#include "server/Envelope.h"
#include "server/Log.h"
#include "server/Secrets.h"
#include "service/crypto/Crypto.h"

namespace sandbox {

namespace {

// The limit of 18 digits keeps std::stoll in history from overflowing: eighteen nines still fit in
// 64 bits, while nineteen digits might not. An empty text is refused too.
bool isDigits(const std::string& s) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The digest is taken over the password's MD5 hex, not the password, because customerLogin
// receives that hex from the client and has nothing else to compare.
void Payments::addCardHolder(const std::string& serial, const std::string& accountName, const std::string& password) {
    db_.prepare("INSERT INTO card_holders(serial, account_name, password_digest) VALUES(?, ?, ?)")
        .bind(1, serial)
        .bind(2, accountName)
        .bind(3, passwordDigest(crypto::md5Hex(password)))
        .run();
}

// The stored time and day both come from `when`, so they can't disagree around midnight. The new
// id is read from the connection's last insert, so no other insert may come between; the payment
// methods call this with the lock held.
std::int64_t Payments::recordTransaction(std::int64_t amount, int status, const std::string& description,
                                         const std::string& username, const std::string& saleAccount,
                                         std::int64_t saleAccountId, const std::string& kind, std::int64_t when) {
    db_.prepare(
           "INSERT INTO transactions(amount, status, statusname, transdate, trans_day, desc, username, saleaccount, "
           "mscode, kind) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, amount)
        .bind(2, std::int64_t{status})
        .bind(3, status >= 1 ? "Thành công" : "Thất bại")
        .bind(4, localDateTime(when))
        .bind(5, localDay(when))
        .bind(6, description)
        .bind(7, username)
        .bind(8, saleAccount)
        .bind(9, Accounts::merchantCode(saleAccountId))
        .bind(10, kind)
        .run();
    return db_.lastInsertId();
}

// Builds the whole answer in memory for callers that don't stream it. The loop has no body because
// nextPart gathers the parts in text, which is only valid JSON once the last one is in.
nlohmann::json HistoryReply::answer() {
    if (!list) return refusal;
    std::string text;
    while (list->nextPart(text, 64 * 1024)) {
    }
    return nlohmann::json::parse(text);
}

HistoryReply Payments::history(Body& body) {
    auto mscode = body.text("mscode");
    auto saleAccount = body.text("SaleAccount");
    auto username = body.text("Username");
    auto fromText = body.text("FromDate");
    auto toText = body.text("ToDate");
    auto transid = body.text("Transid");
    const auto refuse = [](int responseCode, const std::string& message) {
        return HistoryReply{historyReply(responseCode, message), nullptr};
    };
    // The fields are read first and checked once here, so nothing read from the body may be used
    // above this line.
    if (!body.ok()) return refuse(code::BadRequest, body.error());
    auto from = parseDay(fromText);
    auto to = parseDay(toText);
    if (!from || !to) return refuse(code::BadRequest, "Ngày không hợp lệ (định dạng yyyy-MM-dd)");
    if (*from > *to) std::swap(from, to);  // the client does not order the two dates
    if (transid != "-1" && !isDigits(transid)) return refuse(code::BadRequest, "Mã giao dịch không hợp lệ");

    // Reading only: a connection of its own, beside other readers and the writer, kept by the
    // list until the answer has been sent.
    auto list = std::make_unique<HistoryList>(db_);
    // The session is looked up on the list's own connection, the one the rows will come from. Its
    // phone then limits the query, so a seller sees only transactions of that account.
    auto session = accounts_.sellerSession(list->reader(), mscode, saleAccount);
    if (!session) return refuse(code::InvalidSession, message::BadSession);
    list->query(session->phone, username, *from, *to,
                transid == "-1" ? std::nullopt : std::optional<std::int64_t>(std::stoll(transid)));
    // Only a search for one transaction is refused when nothing is found; a range of days without
    // transactions is answered as a success with no rows. A Transid of "-1" means no such search.
    if (transid != "-1" && list->empty()) return refuse(0, "Không tìm thấy giao dịch");
    list->setEnvelope(historyReply(code::Ok, "Thành công"));  // "DataInfo": a JSON text, decoded a second time by the client
    return HistoryReply{nlohmann::json(), std::move(list)};
}

nlohmann::json Payments::checkAccountInfo(Body& body) {
    auto mscode = body.text("mscode");
    auto serial = body.text("serial");
    if (!body.ok()) return taxiRefusal(body.error());
    auto reader = db_.reader();
    if (!accounts_.sessionByMscode(reader, mscode)) return taxiSessionRefusal();
    auto s = reader.prepare("SELECT account_name FROM card_holders WHERE serial = ?");
    s.bind(1, serial);
    if (!s.step()) {
        logLine("card lookup: unknown serial " + mask(serial));
        return taxiRefusal("Không tìm thấy thẻ với mã này");
    }
    auto r = taxiReply(1, "Thành công");
    r["DataInfo"] = s.text(0);
    return r;
}

// The password field must already be 32 hex digits, the MD5 of what the customer typed. An unknown
// account and a wrong password get the same message.
nlohmann::json Payments::customerLogin(Body& body) {
    auto mscode = body.text("mscode");
    auto accountName = body.text("AccountName");
    auto password = body.text("Password");
    auto location = body.text("Location");
    if (!body.ok()) return taxiRefusal(body.error());
    if (!isHex(password, 32, false)) return taxiRefusal("Tài khoản hoặc mật khẩu không đúng");

    // These outlive the block below so that the reader is gone before the write lock is taken; the
    // password check then runs holding neither.
    std::optional<Session> session;
    std::int64_t holderId = 0;
    std::string digest;
    {
        auto reader = db_.reader();
        session = accounts_.sessionByMscode(reader, mscode);
        if (!session) return taxiSessionRefusal();
        auto s = reader.prepare("SELECT id, password_digest FROM card_holders WHERE account_name = ?");
        s.bind(1, accountName);
        if (s.step()) {
            holderId = s.integer(0);
            digest = s.text(1);
        }
    }
    // holderId is still 0 when no row matched, and digest is then empty and not compared. upperHex
    // brings the client's hex to one letter case, since a digest over other letters would differ.
    if (holderId == 0 || !passwordMatches(digest, upperHex(password))) return taxiRefusal("Tài khoản hoặc mật khẩu không đúng");

    // The plain token exists only in this reply. Its row is tied to the session that asked for it,
    // and payment refuses it from another one.
    std::string token = randomHex(16);
    auto guard = db_.lock();
    db_.prepare("INSERT INTO access_tokens(token_digest, holder_id, session_id, expires_at) VALUES(?, ?, ?, ?)")
        .bind(1, tokenDigest(token))
        .bind(2, holderId)
        .bind(3, session->id)
        .bind(4, nowSeconds() + kTokenLifetime)
        .run();
    auto r = taxiReply(1, "Đăng nhập thành công");
    r["DataInfo"] = token;
    return r;
}

nlohmann::json Payments::payment(Body& body) {
    auto mscode = body.text("mscode");
    auto accountName = body.text("AccountName");
    auto accessToken = body.text("AccessToken");
    auto amount = body.integer("Amount");
    auto description = body.line("Description");
    auto saleAccount = body.text("SaleAccount");
    auto cardSerial = body.text("CardSeri");
    if (!body.ok()) return taxiRefusal(body.error());
    if (amount <= 0) return taxiRefusal("Số tiền phải lớn hơn 0");

    // Lock first, then transaction: both last until the return, so a token can't be spent by
    // another request between the checks and the update. A return before commit undoes the writes.
    auto guard = db_.lock();
    Transaction tx(db_);
    auto session = accounts_.sellerSession(mscode, saleAccount);
    if (!session) return taxiSessionRefusal();
    auto s = db_.prepare(
        "SELECT t.spent, t.expires_at, t.session_id, h.account_name, h.serial FROM access_tokens t "
        "JOIN card_holders h ON h.id = t.holder_id WHERE t.token_digest = ?");
    std::string digest = tokenDigest(accessToken);
    s.bind(1, digest);
    if (!s.step()) return taxiRefusal("Mã truy cập không hợp lệ");
    if (s.integer(0) != 0) return taxiRefusal("Mã truy cập đã được sử dụng");
    // A token is already dead in the second it expires: with expires_at 1000 it works at 999 and
    // not at 1000.
    if (s.integer(1) <= nowSeconds()) return taxiRefusal("Mã truy cập đã hết hạn");
    if (s.integer(2) != session->id || s.text(3) != accountName) return taxiRefusal("Mã truy cập không hợp lệ");
    if (s.text(4) != cardSerial) return taxiRefusal("Thẻ không thuộc tài khoản này");
    // The condition on spent makes the update itself the final test: it changes one row or the
    // payment is refused, whatever was read above.
    db_.prepare("UPDATE access_tokens SET spent = 1 WHERE token_digest = ? AND spent = 0").bind(1, digest).run();
    if (db_.changes() != 1) return taxiRefusal("Mã truy cập đã được sử dụng");
    auto transid = recordTransaction(amount, 1, description, accountName, session->phone, session->accountId, "card", nowSeconds());
    tx.commit();
    logLine("card payment " + std::to_string(transid) + ": " + std::to_string(amount) + " from card " + mask(cardSerial));
    auto r = taxiReply(1, "Thanh toán thành công");
    // The client gets the transaction's id in ResponseCode, in place of a status code.
    r["ResponseCode"] = transid;
    return r;
}

nlohmann::json Payments::paymentOneTime(Body& body) {
    auto info = body.text("PaymentInfo");
    auto mscode = body.text("mscode");
    auto amount = body.integer("Amount");
    auto description = body.line("Description");
    auto saleAccount = body.text("SaleAccount");
    auto distributor = body.text("Distributorcode");
    auto appOs = body.text("AppOS");
    auto secureType = body.text("securetype");
    if (!body.ok()) return taxiRefusal(body.error());
    if (amount <= 0) return taxiRefusal("Số tiền phải lớn hơn 0");
    if (secureType != "2") return taxiRefusal("Kiểu bảo mật không được hỗ trợ");

    auto guard = db_.lock();
    Transaction tx(db_);
    auto session = accounts_.sellerSession(mscode, saleAccount);
    if (!session) return taxiSessionRefusal();
    std::string digest = tokenDigest(info);
    auto s = db_.prepare(
        "SELECT o.spent_transid, o.expires_at, o.amount, h.account_name FROM onetime_codes o "
        "JOIN card_holders h ON h.id = o.holder_id WHERE o.code_digest = ?");
    s.bind(1, digest);
    if (!s.step()) {
        logLine("one-time payment refused: unknown code " + mask(info));
        return taxiRefusal("Mã thanh toán không hợp lệ");
    }
    // spent_transid is both the mark and the link: NULL while the code is unused, afterwards the
    // id of the payment that used it.
    if (!s.isNull(0)) {
        logLine("one-time payment refused: code " + mask(info) + " already used");
        return taxiRefusal("Mã thanh toán đã được sử dụng");
    }
    if (s.integer(1) <= nowSeconds()) return taxiRefusal("Mã thanh toán đã hết hạn");
    // A code issued without an amount holds NULL and pays any positive sum; one issued for 50000
    // is refused for 45000.
    if (!s.isNull(2) && s.integer(2) != amount) return taxiRefusal("Số tiền không khớp với mã thanh toán");
    std::string holder = s.text(3);
    // The record has to come first here, unlike in payment, because its id is what marks the code
    // as spent.
    auto transid = recordTransaction(amount, 1, description, holder, session->phone, session->accountId, "onetime", nowSeconds());
    db_.prepare("UPDATE onetime_codes SET spent_transid = ? WHERE code_digest = ? AND spent_transid IS NULL")
        .bind(1, transid)
        .bind(2, digest)
        .run();
    if (db_.changes() != 1) return taxiRefusal("Mã thanh toán đã được sử dụng");  // rolls back the record
    tx.commit();
    logLine("one-time payment " + std::to_string(transid) + ": " + std::to_string(amount) + " with code " + mask(info));
    auto r = taxiReply(1, "Thanh toán thành công");
    r["ResponseCode"] = transid;
    return r;
}

// Returns the plain code, which can't be had again later: the row keeps its digest and a masked
// form, for example OT12****7890 for OT1234567890. Gives nullopt, with nothing written, when there
// is no such card holder.
std::optional<OneTimeCode> Payments::issueOneTimeCode(const std::string& holderAccount, std::int64_t amount,
                                                      const std::string& imagePath) {
    auto guard = db_.lock();
    Transaction tx(db_);
    // Without an account name the code goes to the card holder with the lowest id.
    auto s = db_.prepare(holderAccount.empty() ? "SELECT id FROM card_holders ORDER BY id LIMIT 1"
                                               : "SELECT id FROM card_holders WHERE account_name = ?");
    if (!holderAccount.empty()) s.bind(1, holderAccount);
    if (!s.step()) return std::nullopt;
    std::int64_t holderId = s.integer(0);
    OneTimeCode c{"OT" + randomDigits(10)};
    auto insert = db_.prepare(
        "INSERT INTO onetime_codes(code_digest, masked, holder_id, amount, expires_at, image) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, tokenDigest(c.code)).bind(2, mask(c.code)).bind(3, holderId);
    // Zero or a negative amount is stored as NULL, which paymentOneTime takes as "any amount".
    if (amount > 0)
        insert.bind(4, amount);
    else
        insert.bindNull(4);
    insert.bind(5, nowSeconds() + kOneTimeLifetime).bind(6, imagePath).run();
    tx.commit();
    return c;
}

bool Payments::hasCardHolder(const std::string& serial) {
    auto s = db_.prepare("SELECT 1 FROM card_holders WHERE serial = ?");
    s.bind(1, serial);
    return s.step();
}

bool Payments::hasTransactions(const std::string& kind, const std::string& day, const std::string& saleAccount) {
    auto s = db_.prepare("SELECT 1 FROM transactions WHERE kind = ? AND trans_day = ? AND saleaccount = ?");
    s.bind(1, kind).bind(2, day).bind(3, saleAccount);
    return s.step();
}

// Hands over the image paths of spent or expired codes and clears them from the table, so a path
// is returned once and the caller must then deal with it.
std::vector<std::string> Payments::forgetDeadCodeImages(std::int64_t now) {
    std::vector<std::string> images;
    auto dead = db_.prepare(
        "SELECT image FROM onetime_codes WHERE (spent_transid IS NOT NULL OR expires_at <= ?) AND image IS NOT NULL");
    dead.bind(1, now);
    while (dead.step()) images.push_back(dead.text(0));
    // Must follow the SELECT, which would otherwise find no paths. Both use the same `now`, so a
    // code expiring in between isn't cleared without being returned.
    db_.prepare("UPDATE onetime_codes SET image = NULL WHERE spent_transid IS NOT NULL OR expires_at <= ?")
        .bind(1, now)
        .run();
    return images;
}

// The exact opposite of the dead codes above: unspent and expiring after `now`, oldest row first.
// At expires_at equal to `now` a code counts as dead in both.
std::vector<std::string> Payments::liveCodeImages(std::int64_t now) {
    std::vector<std::string> images;
    auto s = db_.prepare(
        "SELECT image FROM onetime_codes WHERE spent_transid IS NULL AND expires_at > ? AND image IS NOT NULL "
        "ORDER BY rowid");
    s.bind(1, now);
    while (s.step()) images.push_back(s.text(0));
    return images;
}

}  // namespace sandbox
