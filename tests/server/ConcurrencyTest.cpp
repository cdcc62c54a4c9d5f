/*
 * Races pairs of threads for the same one-time codes and access tokens to show that a payment is
 * accepted once per item. Codes and tokens are made on the main thread first; the workers then pay
 * over their own connections and record results in shared maps under one mutex. After all threads
 * have joined, the totals are compared with the server's history. The shared containers are read
 * without the lock only after that join.
 */
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/Payments.h"
#include "server/Seed.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

class Concurrency : public SandboxTest {};

// Every code and every token is tried by two threads at once: exactly one of each pair wins,
// and every accepted payment is in the history exactly once.
TEST_F(Concurrency, NothingIsSpentTwice) {
    auto s = loginDemo();
    const auto& holder = sandbox::demo::CardHolders[1];
    constexpr int kThreads = 16;
    constexpr int kPerThread = 6;
    // Two threads share each item: 16 * 6 / 2 = 48 items, of which 24 are codes and 24 are tokens.
    constexpr int kItems = kThreads * kPerThread / 2;

    // Half one-time codes, half access tokens, made up front.
    std::vector<std::string> codes, tokens;
    for (int i = 0; i < kItems / 2; ++i) codes.push_back(server_->payments().issueOneTimeCode("", 0, "")->code);
    for (int i = 0; i < kItems - kItems / 2; ++i) {
        auto r = post("/Mavrin/api/taxi/login", {{"mscode", s.mscode}, {"AccountName", holder.accountName},
                                                 {"Password", md5Lower(holder.password)}, {"Location", ""}});
        ASSERT_EQ(r["Status"], 1);
        tokens.push_back(r["DataInfo"]);
    }

    std::mutex m;
    std::map<std::string, int> wins;  // item -> accepted payments
    std::set<long long> transids;
    std::atomic<int> failures{0};
    auto worker = [&](int t) {
        // Each thread has its own clients, so requests really overlap instead of queueing on a
        // shared connection.
        httplib::Client http("127.0.0.1", server_->httpPort());
        httplib::SSLClient https("127.0.0.1", server_->tlsPort());
        https.set_ca_cert_path((certDir() / "ca.crt").c_str());
        https.enable_server_certificate_verification(true);
        for (int k = 0; k < kPerThread; ++k) {
            // Threads t and t ^ 1 go through the same items.
            int item = (t / 2) * kPerThread + k;
            // Threads 0 to 7 cover items 0 to 23, the codes; threads 8 to 15 cover 24 to 47, the
            // tokens. Thread 9 with k = 2 gets item 4 * 6 + 2 = 26, which is tokens[2].
            bool oneTime = item < static_cast<int>(codes.size());
            std::string id = oneTime ? codes[static_cast<std::size_t>(item)] : tokens[static_cast<std::size_t>(item) - codes.size()];
            json body;
            auto send = [&]() {
              if (oneTime) {
                body = {{"PaymentInfo", id}, {"mscode", s.mscode}, {"Amount", 1000 + item}, {"Description", "Thanh toan"},
                        {"SaleAccount", s.account}, {"Distributorcode", ""}, {"AppOS", ""}, {"securetype", "2"}};
                return https.Post("/Mavrin/api/taxi/paymentqrontime", body.dump(), "application/json");
              }
                body = {{"mscode", s.mscode}, {"AccountName", holder.accountName}, {"AccessToken", id},
                        {"Amount", 1000 + item}, {"Description", "Thanh toan"}, {"SaleAccount", s.account},
                        {"CardSeri", holder.serial}};
                return http.Post("/Mavrin/api/taxi/payment", body.dump(), "application/json");
            };
            auto r = send();
            // Losing the race must still be answered with 200 and a Status below 1; a lost
            // connection or another HTTP status counts as a failure.
            if (!r || r->status != 200) {
                ++failures;
                continue;
            }
            auto j = json::parse(r->body);
            std::lock_guard<std::mutex> g(m);
            // Adding 0 for a refusal still creates the entry, so the map's size later shows that
            // every item was tried.
            wins[id] += j["Status"].get<int>() >= 1 ? 1 : 0;
            if (j["Status"].get<int>() >= 1) {
                // insert reports false for a number already present, which would mean two payments
                // shared one transaction id.
                EXPECT_TRUE(transids.insert(j["ResponseCode"].get<long long>()).second);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(server_->serverErrors(), 0);
    ASSERT_EQ(wins.size(), static_cast<std::size_t>(kItems));
    for (const auto& [id, n] : wins) EXPECT_EQ(n, 1) << "item accepted " << n << " times";
    EXPECT_EQ(transids.size(), static_cast<std::size_t>(kItems));

    auto r = post("/Mavrin/api/driver/history", {{"mscode", s.mscode}, {"SaleAccount", s.account}, {"Username", ""},
                                                 {"FromDate", "2000-01-01"}, {"ToDate", "2100-01-01"}, {"Transid", "-1"}});
    // A multiset keeps repeats, so a payment listed twice counts as 2 and fails. DataInfo is JSON
    // held inside a string, hence the second parse.
    std::multiset<long long> listed;
    for (const auto& rec : json::parse(r["DataInfo"].get<std::string>()))
        listed.insert(std::stoll(rec["transid"].get<std::string>()));
    for (long long id : transids) EXPECT_EQ(listed.count(id), 1u) << id;
}

}  // namespace
}  // namespace sandboxtest
