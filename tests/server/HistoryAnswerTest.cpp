// "/history" lists longer than a part are sent as the database cursor reads them, in chunks, the
// shorter ones whole: the bytes the client decodes are those of the envelope serialized whole
// either way, and a client that stops reading holds neither a worker nor the other clients.

#include <chrono>
#include <string>

#include "server/Clock.h"
#include "server/Database.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "tests/server/RawClient.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

using namespace std::chrono_literals;

const std::string kHistory = "/Mavrin/api/driver/history";

// Descriptions every escaping rule applies to, once inside the list's text and once more
// inside the envelope.
const char* const kDescriptions[] = {
    "Thanh toan",           "Cuốc \"đêm\" \\ về nhà", "tab\there\nnew line\r", "\x01\x1f control",
    "</script> & <b>",      "emoji 😀 và \u2028",     "",                      "\\\"\\\\",
};

class HistoryAnswer : public SandboxTest {
protected:
    // `count` rides of the demo driver spread over the three days before `lastDay` and that day,
    // some refused, with the descriptions above; a ride of another seller on each day too.
    void addRides(int count, std::int64_t lastDayNoon) {
        auto& db = server_->database();
        auto guard = db.lock();
        sandbox::Transaction tx(db);
        for (int n = 0; n < count; ++n) {
            // Rides share a second in pairs, so the order falls back on the transaction code.
            const std::int64_t when = lastDayNoon - (n % 4) * 86400 + (n / 8) % 3600;
            server_->payments().recordTransaction(1000 + n, n % 7 == 3 ? 0 : 1, kDescriptions[n % 8],
                                                  sandbox::demo::CardHolders[n % 3].accountName,
                                                  sandbox::demo::DriverPhone, 1, "test", when);
            if (n % 4 == 0)
                server_->payments().recordTransaction(5, 1, "someone else's", "x", "0900000000", 2, "test", when);
        }
        tx.commit();
    }

    json request(const SessionValues& s, const std::string& from, const std::string& to, const std::string& transid,
                 const std::string& username = "") {
        return {{"mscode", s.mscode}, {"SaleAccount", s.account}, {"Username", username},
                {"FromDate", from},   {"ToDate", to},             {"Transid", transid}};
    }

    // The answer as the server made it before lists were streamed: every row read, newest first,
    // into one JSON array, whose text became "DataInfo" of the envelope serialized whole.
    std::string wholeAnswer(const std::string& from, const std::string& to, const std::string& transid,
                            const std::string& username = "") {
        auto reader = server_->database().reader();
        std::string sql =
            "SELECT amount, status, transdate, mscode, statusname, saleaccount, username, transid, desc FROM "
            "transactions WHERE saleaccount = ?1 AND (?2 = '' OR username = ?2) ";
        sql += transid == "-1" ? "AND trans_day BETWEEN ?3 AND ?4 ORDER BY transdate DESC, transid DESC"
                               : "AND transid = ?3";
        auto s = reader.prepare(sql);
        s.bind(1, sandbox::demo::DriverPhone).bind(2, username);
        if (transid == "-1")
            s.bind(3, from).bind(4, to);
        else
            s.bind(3, static_cast<std::int64_t>(std::stoll(transid)));
        json list = json::array();
        while (s.step())
            list.push_back({{"amount", std::to_string(s.integer(0))}, {"status", std::to_string(s.integer(1))},
                            {"transdate", s.text(2)}, {"mscode", s.text(3)}, {"statusname", s.text(4)},
                            {"saleaccount", s.text(5)}, {"username", s.text(6)},
                            {"transid", std::to_string(s.integer(7))}, {"desc", s.text(8)}});
        json r = {{"ResponseCode", 1}, {"Description", "Thành công"}, {"Desc", "Thành công"}};
        r["DataInfo"] = list.dump();
        return r.dump();
    }

    static std::string day(std::int64_t seconds) { return sandbox::localDay(seconds); }
    static std::int64_t yesterdayNoon() { return sandbox::startOfLocalDay(sandbox::nowSeconds()) - 43200; }
};

TEST_F(HistoryAnswer, AnswerBytesAreThoseOfTheWholeEnvelope) {
    auto s = loginDemo();
    const auto noon = yesterdayNoon();
    addRides(40, noon);
    const std::string from = day(noon - 3 * 86400), to = day(noon);
    struct Case {
        const char* what;
        std::string from, to, transid, username;
    };
    const Case cases[] = {
        {"four days", from, to, "-1", ""},
        {"one day", to, to, "-1", ""},
        {"dates reversed", to, from, "-1", ""},
        {"one card holder", from, to, "-1", sandbox::demo::CardHolders[1].accountName},
        {"no rides", "2001-01-01", "2001-01-02", "-1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = http().Post(kHistory, request(s, c.from, c.to, c.transid, c.username).dump(), "application/json");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(r->body, wholeAnswer(std::min(c.from, c.to), std::max(c.from, c.to), c.transid, c.username));
    }
    // One transaction by its code.
    const auto list = json::parse(json::parse(wholeAnswer(from, to, "-1"))["DataInfo"].get<std::string>());
    ASSERT_EQ(list.size(), 40u + 9u);  // and the seed's three a day on the three days before today
    const std::string one = list[5]["transid"];
    auto r = http().Post(kHistory, request(s, from, to, one).dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, wholeAnswer(from, to, one));
    // Asked in memory, the answer is the same.
    sandbox::Body body(request(s, from, to, "-1"));
    EXPECT_EQ(server_->payments().history(body).answer().dump(), wholeAnswer(from, to, "-1"));
}

TEST_F(HistoryAnswer, LongListGoesInManyChunksAndKeepsEveryRecord) {
    auto s = loginDemo();
    const auto noon = yesterdayNoon();
    addRides(20000, noon);
    const std::string from = day(noon - 3 * 86400), to = day(noon);
    RawClient reader(server_->httpPort());
    ASSERT_TRUE(reader.ok());
    const std::string payload = request(s, from, to, "-1").dump();
    ASSERT_TRUE(reader.sendAll("POST " + kHistory + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                               "Accept-Encoding: gzip, br\r\nContent-Length: " + std::to_string(payload.size()) +
                               "\r\n\r\n" + payload));
    auto answer = reader.answer(30s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->head.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_EQ(answer->head.find("Content-Encoding"), std::string::npos);  // sent as it is made
    EXPECT_EQ(answer->head.find("Content-Length"), std::string::npos);
    EXPECT_EQ(answer->body, wholeAnswer(from, to, "-1"));
    const auto envelope = json::parse(answer->body);
    EXPECT_EQ(json::parse(envelope["DataInfo"].get<std::string>()).size(), 20000u + 9u);
}

// A text the server never writes itself, put into the file by hand: the answer still goes, with
// the serializer's replacement characters in its place.
TEST_F(HistoryAnswer, StoredTextThatIsNotUtf8IsReplacedNotFatal) {
    auto s = loginDemo();
    const std::string bad = "cu\xff\xfe\xc3 \xed\xa0\x80 ok";
    {
        auto& db = server_->database();
        auto guard = db.lock();
        server_->payments().recordTransaction(1000, 1, bad, "x", sandbox::demo::DriverPhone, 1, "test",
                                              yesterdayNoon());
    }
    const std::string when = day(yesterdayNoon());
    auto r = http().Post(kHistory, request(s, when, when, "-1").dump(), "application/json");
    ASSERT_TRUE(r);
    const auto envelope = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << r->body;
    const auto list = json::parse(envelope["DataInfo"].get<std::string>());
    const std::string replaced = json(bad).dump(-1, ' ', false, json::error_handler_t::replace);
    bool found = false;
    for (const auto& record : list) found = found || record["desc"] == json::parse(replaced);
    EXPECT_TRUE(found) << r->body;
    EXPECT_EQ(server_->serverErrors(), 0);
}

// One worker: a client that asked for a long list and reads none of it must not hold it.
class HistoryAnswerOneWorker : public HistoryAnswer {
protected:
    void adjust(sandbox::Options& o) override {
        o.threads = 1;
        // The stalled reader resumes only after the other client's requests, however long a
        // loaded machine takes over them: it must not be dropped for not reading meanwhile.
        o.writeDeadline = std::chrono::minutes(5);
    }
};

TEST_F(HistoryAnswerOneWorker, AReaderThatStopsHoldsNoWorker) {
    auto s = loginDemo();
    const auto noon = yesterdayNoon();
    addRides(40000, noon);  // some 13 MB: more than the sockets' buffers hold
    const std::string from = day(noon - 3 * 86400), to = day(noon);
    RawClient stalled(server_->httpPort());
    ASSERT_TRUE(stalled.ok());
    const std::string payload = request(s, from, to, "-1").dump();
    ASSERT_TRUE(stalled.sendAll("POST " + kHistory + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload));
    ASSERT_TRUE(stalled.readable(10s));  // its answer has begun

    httplib::Client other("127.0.0.1", server_->httpPort());
    other.set_read_timeout(2, 0);
    for (int n = 0; n < 3; ++n) {
        auto r = other.Get("/Mavrin/api/general/version");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        auto h = other.Post(kHistory, request(s, to, to, "-1").dump(), "application/json");
        ASSERT_TRUE(h);
        EXPECT_EQ(h->body, wholeAnswer(to, to, "-1"));
    }
    // Reading again, the stalled client gets its whole answer.
    auto answer = stalled.answer(30s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, wholeAnswer(from, to, "-1"));
}

}  // namespace
}  // namespace sandboxtest
