/*
 * Drives the payment calls end to end: a demo driver signs in, a payment is made with either a
 * card holder's token or a one-time code, and the history call reads transactions back. Most steps
 * go through HTTP or TLS, while one-time codes and fixed-date transactions are created directly in
 * the server object. In the JSON answers a code of 1 or more means success and zero or less a
 * refusal. Tokens and codes are spent by a successful payment only, so the order of refused and
 * accepted attempts within a test matters.
 */
#include "server/Database.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

const std::string kTaxi = "/Mavrin/api/taxi";
const std::string kHistory = "/Mavrin/api/driver/history";
// The card holder used by default; CardHolders[1] serves as the stranger whose card must not work
// with this holder's token.
const auto& kHolder = sandbox::demo::CardHolders[0];

class Payments : public SandboxTest {
protected:
    // Signs the card holder in and returns the access token from DataInfo. A refusal, or an answer
    // without Status, gives an empty string, which tests compare against directly.
    std::string token(const SessionValues& s, const char* account = kHolder.accountName,
                      const char* password = kHolder.password) {
        auto r = post(kTaxi + "/login", {{"mscode", s.mscode}, {"AccountName", account},
                                         {"Password", md5Lower(password)}, {"Location", ""}});
        return r.value("Status", 0) >= 1 ? r["DataInfo"].get<std::string>() : std::string();
    }
    // The amount is a json value so that a test can send a string, a fraction or an oversized
    // number exactly as it is. The account stays kHolder even when another serial is passed, which
    // is how a mismatched card is produced.
    json pay(const SessionValues& s, const std::string& tok, json amount, const char* serial = kHolder.serial) {
        return post(kTaxi + "/payment", {{"mscode", s.mscode}, {"AccountName", kHolder.accountName},
                                         {"AccessToken", tok}, {"Amount", amount}, {"Description", "Thanh toan"},
                                         {"SaleAccount", s.account}, {"CardSeri", serial}});
    }
    // Goes over TLS, and the code in info takes the place of the payer's account, token and card
    // serial.
    json payOneTime(const SessionValues& s, const std::string& info, json amount) {
        return postTls(kTaxi + "/paymentqrontime",
                       {{"PaymentInfo", info}, {"mscode", s.mscode}, {"Amount", amount}, {"Description", "Thanh toan"},
                        {"SaleAccount", s.account}, {"Distributorcode", ""}, {"AppOS", ""}, {"securetype", "2"}});
    }
    // A transid of "-1" asks for everything in the date range; a real one asks for that single
    // transaction.
    json history(const SessionValues& s, const std::string& from, const std::string& to, const std::string& transid) {
        return post(kHistory, {{"mscode", s.mscode}, {"SaleAccount", s.account}, {"Username", ""},
                               {"FromDate", from}, {"ToDate", to}, {"Transid", transid}});
    }
    // DataInfo is a string that itself contains JSON, so the records need a second parse.
    static json records(const json& r) { return json::parse(r["DataInfo"].get<std::string>()); }
    // Creates a code inside the server without a request. An amount of 0 leaves the payer free to
    // choose it, any other binds the code to that amount; an empty string means no code was
    // issued.
    std::string issue(long long amount = 0) {
        auto c = server_->payments().issueOneTimeCode("", amount, "");
        return c ? c->code : std::string();
    }
};

TEST_F(Payments, CardSerialPaymentSpendsTheTokenOnce) {
    auto s = loginDemo();
    auto r = post(kTaxi + "/checkaccountinfo", {{"mscode", s.mscode}, {"serial", kHolder.serial}});
    ASSERT_EQ(r["Status"], 1);
    EXPECT_EQ(r["DataInfo"], kHolder.accountName);
    r = post(kTaxi + "/checkaccountinfo", {{"mscode", s.mscode}, {"serial", "000000000000"}});
    EXPECT_LE(r["Status"].get<int>(), 0);
    EXPECT_FALSE(r["Description"].get<std::string>().empty());

    EXPECT_EQ(token(s, kHolder.accountName, "999999"), "");
    std::string tok = token(s);
    ASSERT_FALSE(tok.empty());
    // Wrong types or values for the amount, and a card of another holder, leave the token usable.
    for (json bad : {json("150000"), json(150000.5), json(0), json(-5), json(4294967296LL)}) {
        // 4294967296 is 2 to the power 32 and would become 0 if cut to 32 bits, so it has to be
        // refused on its full value. The one token is reused on purpose, and the successful
        // payment further down proves that no refusal spent it.
        r = pay(s, tok, bad);
        EXPECT_LE(r["Status"].get<int>(), 0) << bad.dump();
        EXPECT_FALSE(r["Description"].get<std::string>().empty());
    }
    r = pay(s, tok, 150000, sandbox::demo::CardHolders[1].serial);
    EXPECT_LE(r["Status"].get<int>(), 0);

    r = pay(s, tok, 150000);
    ASSERT_EQ(r["Status"], 1) << r.dump();
    // On success the payment answer carries the transaction's number in ResponseCode, whereas in a
    // history answer the same field is the result code.
    long long transid = r["ResponseCode"].get<long long>();
    EXPECT_GT(transid, 1000000000);
    r = pay(s, tok, 150000);
    EXPECT_LE(r["Status"].get<int>(), 0) << "spent token accepted";

    // The payment was made now, yet the range covers one day in 2000: a lookup by number has to
    // find it regardless of the dates.
    auto one = history(s, "2000-01-01", "2000-01-01", std::to_string(transid));
    ASSERT_EQ(one["ResponseCode"], 1) << one.dump();
    auto list = records(one);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["amount"], "150000");
    EXPECT_EQ(list[0]["status"], "1");
    EXPECT_EQ(list[0]["username"], kHolder.accountName);
    EXPECT_EQ(list[0]["saleaccount"], s.account);
    EXPECT_EQ(list[0]["desc"], "Thanh toan");
}

TEST_F(Payments, OneTimeCodePaysOnceAndOnlyOverTls) {
    auto s = loginDemo();
    std::string code = issue();
    ASSERT_FALSE(code.empty());
    // Plain HTTP is refused without looking at the code.
    auto plain = http().Post(kTaxi + "/paymentqrontime",
                             json{{"PaymentInfo", code}, {"mscode", s.mscode}, {"Amount", 1000}}.dump(), "application/json");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 403);
    EXPECT_LE(json::parse(plain->body)["Status"].get<int>(), 0);
    // The TLS listener serves nothing else.
    auto other = https().Post(kTaxi + "/login", "{}", "application/json");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);

    // Neither the text amount nor the altered code may use up the real code, since the payment of
    // 98000 below depends on it.
    EXPECT_LE(payOneTime(s, code, "1000")["Status"].get<int>(), 0);
    EXPECT_LE(payOneTime(s, code + "_1", 1000)["Status"].get<int>(), 0) << "the marker is removed by the client";
    auto r = payOneTime(s, code, 98000);
    ASSERT_EQ(r["Status"], 1) << r.dump();
    EXPECT_GT(r["ResponseCode"].get<long long>(), 1000000000);
    r = payOneTime(s, code, 98000);
    EXPECT_LE(r["Status"].get<int>(), 0);
    EXPECT_FALSE(r["Description"].get<std::string>().empty());

    // A code bound to an amount pays only that amount.
    std::string fixed = issue(50000);
    // The refused 40000 must leave the code unspent for the correct amount on the next line.
    EXPECT_LE(payOneTime(s, fixed, 40000)["Status"].get<int>(), 0);
    EXPECT_EQ(payOneTime(s, fixed, 50000)["Status"], 1);
}

TEST_F(Payments, TaxiCallsNeedALiveSession) {
    auto s = loginDemo();
    SessionValues other = s;
    // Only the session value is made up; the account and all other fields stay valid, so a refusal
    // can come only from the session check.
    other.mscode = std::string(32, 'a');
    EXPECT_LE(post(kTaxi + "/checkaccountinfo", {{"mscode", other.mscode}, {"serial", kHolder.serial}})["Status"].get<int>(), 0);
    EXPECT_EQ(token(other), "");
    // A fresh code for each attempt rules out a spent code as the cause of the refusal.
    EXPECT_LE(payOneTime(other, issue(), 1000)["Status"].get<int>(), 0);
    // The session belongs to the demo driver only.
    SessionValues wrongSale = s;
    // The reverse case: the session is live, but the sale account is not the one it was opened
    // for.
    wrongSale.account = "0912999888";
    EXPECT_LE(payOneTime(wrongSale, issue(), 1000)["Status"].get<int>(), 0);
    EXPECT_LE(history(wrongSale, "2000-01-01", "2100-01-01", "-1")["ResponseCode"].get<int>(), 0);
    // Missing mscode (client not signed in): the body holds only the payment information.
    auto r = postTls(kTaxi + "/paymentqrontime", {{"PaymentInfo", issue()}});
    EXPECT_LE(r["Status"].get<int>(), 0);
    EXPECT_NE(r["Description"].get<std::string>().find("mscode"), std::string::npos);
}

TEST_F(Payments, HistoryRangeIsInclusiveAndNewestFirst) {
    auto s = loginDemo();
    // Fixed dates, written straight into the store.
    {
        auto& db = server_->database();
        // Held for all the inserts and released at the closing brace, before any history request.
        // A request needing the same lock would otherwise wait on this thread while this thread
        // waits for its answer.
        auto guard = db.lock();
        // Builds a local time: at(2020, 3, 5, 0) sets tm_year 120 and tm_mon 2 and gives local
        // midnight on 5 March. The -1 lets mktime work out daylight saving itself.
        auto at = [](int y, int m, int d, int h) {
            std::tm tm{};
            tm.tm_year = y - 1900;
            tm.tm_mon = m - 1;
            tm.tm_mday = d;
            tm.tm_hour = h;
            tm.tm_isdst = -1;
            return static_cast<std::int64_t>(std::mktime(&tm));
        };
        auto& p = server_->payments();
        // The times sit on the edges of the range 5 to 7 March: 1000 falls an hour before it, 2000
        // on its first instant and 5000 on the first instant after it. 6000 lies inside but
        // belongs to another account, so no list may show it.
        p.recordTransaction(1000, 1, "a", "u", s.account, s.accountId, "test", at(2020, 3, 4, 23));
        p.recordTransaction(2000, 1, "b", "u", s.account, s.accountId, "test", at(2020, 3, 5, 0));
        p.recordTransaction(3000, 0, "c", "u", s.account, s.accountId, "test", at(2020, 3, 5, 23));
        p.recordTransaction(4000, 1, "d", "u", s.account, s.accountId, "test", at(2020, 3, 7, 8));
        p.recordTransaction(5000, 1, "e", "u", s.account, s.accountId, "test", at(2020, 3, 8, 0));
        p.recordTransaction(6000, 1, "x", "u", "0912999888", s.accountId + 1, "test", at(2020, 3, 6, 0));
    }
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> amounts;
    } cases[] = {
        {"2020-03-05", "2020-03-07", {"4000", "3000", "2000"}},
        {"2020-03-07", "2020-03-05", {"4000", "3000", "2000"}},  // dates in either order
        {"2020-03-05", "2020-03-05", {"3000", "2000"}},
        {"2020-03-06", "2020-03-06", {}},
        {"2020-03-04", "2020-03-08", {"5000", "4000", "3000", "2000", "1000"}},
    };
    for (const auto& c : cases) {
        // For 2020-03-05 to 2020-03-07 this must give 4000 (7th, 08:00), 3000 (5th, 23:00) and
        // 2000 (5th, 00:00). A day without transactions of this driver, such as the 6th, is still
        // a success with an empty list.
        auto r = history(s, c.from, c.to, "-1");
        ASSERT_EQ(r["ResponseCode"], 1) << r.dump();
        ASSERT_TRUE(r["DataInfo"].is_string());
        std::vector<std::string> got;
        for (const auto& rec : records(r)) {
            got.push_back(rec["amount"]);
            for (const char* key : {"amount", "status", "transdate", "mscode", "statusname", "saleaccount", "username",
                                    "transid", "desc"})
                EXPECT_TRUE(rec.contains(key)) << key;
        }
        EXPECT_EQ(got, c.amounts) << c.from << ".." << c.to;
    }
    // An unpadded date, a day that does not exist, day-first order and an empty string; 2020-02-30
    // has the right shape, so checking the pattern alone would let it through.
    for (const char* bad : {"2020-3-5", "2020-02-30", "05-03-2020", ""}) {
        auto r = history(s, bad, "2020-03-07", "-1");
        EXPECT_LE(r["ResponseCode"].get<int>(), 0) << bad;
        EXPECT_FALSE(r["Description"].get<std::string>().empty());
    }
    // Another driver's transaction cannot be fetched by its code.
    auto all = records(history(s, "2020-03-04", "2020-03-08", "-1"));
    auto last = all[0]["transid"].get<std::string>();
    // The newest record is 5000, and 6000 was stored right after it for the other driver, so with
    // numbers rising by one this is the foreign transaction.
    auto foreign = std::to_string(std::stoll(last) + 1);
    EXPECT_LE(history(s, "2020-03-04", "2020-03-08", foreign)["ResponseCode"].get<int>(), 0);
    // A lenient number parser would stop at the letters and look up 12.
    EXPECT_LE(history(s, "2020-03-04", "2020-03-08", "12ab")["ResponseCode"].get<int>(), 0);
}

}  // namespace
}  // namespace sandboxtest
