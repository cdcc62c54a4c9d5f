// Bounded load on the sandbox over loopback: 64 clients mixing one-time payments (TLS), card
// payments (HTTP) and history requests for a fixed time, with the p99 latency of each kind; then
// a check that every accepted payment is in the history exactly once and nothing was spent twice;
// then "/history" requests per second beside a bare cpp-httplib endpoint on the same machine.
//
//   bench_server_load [--seconds N]     (default 5, or FAREPAY_BENCH_SECONDS; at most 60)

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ServerBench.h"
#include "platform/Text.h"
#include "server/Log.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/crypto/Crypto.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Also sizes both servers' worker pools, at kClients + 16 = 80 threads each. Raising it lengthens
// the one-by-one connecting phases, which lie outside the measured time.
constexpr int kClients = 64;
using server_bench::dayBefore;
using server_bench::transDate;

// Requests per second of `kClients` keep-alive clients posting `body` to `path` for `seconds`.
// cpp-httplib listens with a backlog of 5: 32 clients connecting at the same instant overflow the
// accept queue, and a few first requests then stall until the end and fail with a read error. So
// the clients connect one after another (one request each) before the clock starts.
double rate(int port, const std::string& path, const std::string& body, double seconds, std::atomic<long>& errors) {
    // Held by pointer so that each client keeps its address while the vector grows; the threads
    // below keep raw pointers to them. The vector outlives the threads because they are joined
    // before the return.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        auto r = c->Post(path, body, "application/json");
        // A failed warm-up request counts as an error, and main fails the run on any error, but a
        // successful one is not added to the rate.
        if (!r || r->status != 200) ++errors;
        clients.push_back(std::move(c));
    }
    std::atomic<long> done{0};
    // The deadline is checked only before a request is sent, so up to 64 requests may finish just
    // after it and still count.
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        // The pointer is copied into the lambda because `client` refers to a different element on
        // each turn of the loop.
        threads.emplace_back([&, c = client.get()] {
            while (Clock::now() < end) {
                auto r = c->Post(path, body, "application/json");
                if (r && r->status == 200)
                    ++done;
                else
                    ++errors;
            }
        });
    }
    for (auto& t : threads) t.join();
    return static_cast<double>(done) / seconds;
}

}  // namespace

// Exits with 2 for a duration out of range, 1 when the setup or a final check fails, and 0 only
// when every condition gathered in `ok` holds.
int main(int argc, char** argv) {
    double seconds = 5;
    // The environment sets the default and the command line overrides it. std::atof gives 0 for
    // text that does not start with a number, which the range check below then refuses.
    if (const char* env = std::getenv("FAREPAY_BENCH_SECONDS")) seconds = std::atof(env);
    // Stopping one short of argc guarantees that argv[i + 1] is a value. With several "--seconds"
    // the last one wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    if (seconds <= 0 || seconds > 60) {
        std::fprintf(stderr, "--seconds: 0 < N <= 60\n");
        return 2;
    }

    std::random_device rd;
    // The random suffix gives each run its own directory for certificates and data, removed at the
    // end of main.
    auto dir = std::filesystem::temp_directory_path() / ("farepay-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::string certs = (dir / "certs").string();
    if (std::system((std::string(FAREPAY_SOURCE_DIR) + "/scripts/make-certs.sh '" + certs + "'").c_str()) != 0) {
        std::fprintf(stderr, "make-certs.sh failed\n");
        return 1;
    }
    sandbox::setLogQuiet(true);
    sandbox::Options o;
    // Port 0 asks the system for a free port, so a run does not collide with another server. The
    // real numbers are read from the server after start().
    o.httpPort = 0;
    o.tlsPort = 0;
    o.dataDir = dir / "data";
    o.certFile = certs + "/server.crt";
    o.keyFile = certs + "/server.key";
    o.seedDemo = true;
    o.quiet = true;
    o.threads = kClients + 16;
    sandbox::Server server(o);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    httplib::Client admin("127.0.0.1", server.httpPort());
    // The password travels as the lower-case hex of its MD5. The "mscode" in the answer goes into
    // every history, card login and payment body sent later.
    auto login = json::parse(admin.Post("/Mavrin/api/driver/login",
                                        json{{"AccountName", sandbox::demo::DriverPhone},
                                             {"Password", platform::asciiLower(crypto::md5Hex(sandbox::demo::DriverPassword))},
                                             {"TransDate", transDate()}}
                                            .dump(),
                                        "application/json")
                                 ->body);
    std::string mscode = login["mscode"], sale = sandbox::demo::DriverPhone;
    // All clients pay with this one card holder, so card logins and payments for a single account
    // overlap constantly.
    const auto& holder = sandbox::demo::CardHolders[0];

    // Payments.
    std::mutex m;
    std::vector<long long> accepted;
    std::atomic<long> refusedFirst{0}, secondSpendAccepted{0}, secondSpendTried{0}, transportErrors{0};
    std::string firstTransportErrors;  // what went wrong, for the first few
    auto noteTransportError = [&](const char* what, const httplib::Result& r) {
        // The atomic increment hands each caller its own number, so exactly the first three
        // failures add their text and later ones are only counted. An answer with a status other
        // than 200 is noted here too, as "HTTP 500" for instance.
        long n = ++transportErrors;
        std::lock_guard<std::mutex> g(m);
        if (n <= 3)
            firstTransportErrors += std::string(firstTransportErrors.empty() ? "" : "; ") + what + ": " +
                                    (r ? "HTTP " + std::to_string(r->status) : httplib::to_string(r.error()));
    };
    // Latency of each request kind, in microseconds.
    enum Kind { OneTime, CardLogin, CardPayment, History, kKinds };
    const char* kindName[kKinds] = {"one-time payment", "card login", "card payment", "history"};
    std::vector<long> latencies[kKinds];
    std::atomic<long> historyRefused{0};
    auto timed = [&](Kind kind, const std::function<httplib::Result()>& send) {
        const auto t0 = Clock::now();
        auto r = send();
        // The clock is read before the lock is taken, so waiting for other threads to store their
        // samples does not count as latency. Failed requests are recorded as well.
        const long us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
        std::lock_guard<std::mutex> g(m);
        latencies[kind].push_back(us);
        return r;
    };
    const std::string todayHistory = json{{"mscode", mscode}, {"SaleAccount", sale}, {"Username", ""},
                                          {"FromDate", dayBefore(0)}, {"ToDate", dayBefore(0)}, {"Transid", "-1"}}
                                         .dump();
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // As in rate(): the listener's backlog of 5 would drop simultaneous connects, so every client
    // connects (one harmless request each) one after another before the clock starts.
    std::vector<std::unique_ptr<httplib::Client>> httpClients;
    std::vector<std::unique_ptr<httplib::SSLClient>> httpsClients;
    for (int i = 0; i < kClients; ++i) {
        auto http = std::make_unique<httplib::Client>("127.0.0.1", server.httpPort());
        http->set_keep_alive(true);
        http->set_tcp_nodelay(true);
        // Only a missing answer counts here, since the aim is an open connection; the HTTP status
        // is not looked at.
        if (auto r = http->Get("/Mavrin/api/general/version"); !r) noteTransportError("/version", r);
        auto https = std::make_unique<httplib::SSLClient>("127.0.0.1", server.tlsPort());
        https->set_keep_alive(true);
        https->set_tcp_nodelay(true);
        // The certificate authority comes from the script's output, and verification must be set
        // up before the first request because that request performs the TLS handshake.
        https->set_ca_cert_path((certs + "/ca.crt").c_str());
        https->enable_server_certificate_verification(true);
        if (auto r = https->Post("/Mavrin/api/taxi/paymentqrontime", "{}", "application/json"); !r)
            noteTransportError("/paymentqrontime", r);
        httpClients.push_back(std::move(http));
        httpsClients.push_back(std::move(https));
    }
    // The window starts again here, so the 128 connects and the TLS handshakes above take nothing
    // from the measured time.
    end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // `i` is copied because the loop goes on changing it. Each thread uses only the HTTP and
        // HTTPS client at its own index, so no connection is shared.
        clients.emplace_back([&, i] {
            httplib::Client& http = *httpClients[static_cast<std::size_t>(i)];
            httplib::SSLClient& https = *httpsClients[static_cast<std::size_t>(i)];
            for (long n = 0; Clock::now() < end; ++n) {
                // The sum spreads the kinds over clients and rounds. Client 0 makes a one-time
                // payment, a card payment, then a history request; client 1 starts with the card
                // payment. In round 0 that makes 22, 21 and 21 clients on the three kinds.
                if ((i + n) % 3 == 2) {
                    auto r = timed(History, [&] {
                        return http.Post("/Mavrin/api/driver/history", todayHistory, "application/json");
                    });
                    // A missing answer or a status other than 200 is a transport error. A 200
                    // whose "ResponseCode" is below 1, or absent and so read as 0, is a refusal;
                    // either one fails the run.
                    if (!r || r->status != 200) noteTransportError("/history", r);
                    else if (json::parse(r->body).value("ResponseCode", 0) < 1) ++historyRefused;
                    continue;
                }
                bool oneTime = (i + n) % 3 == 0;
                // `body` and `send` live outside the branches because `send` refers to `body` and
                // may run a second time below, when it must post exactly the same payment.
                json body;
                std::function<httplib::Result()> send;
                if (oneTime) {
                    // The code is taken straight from the server object in this process, so
                    // getting it adds no request and no time to the latency figures.
                    auto code = server.payments().issueOneTimeCode("", 0, "");
                    body = {{"PaymentInfo", code->code}, {"mscode", mscode}, {"Amount", 1000 + n},
                            {"Description", "Thanh toan"}, {"SaleAccount", sale}, {"Distributorcode", ""},
                            {"AppOS", ""}, {"securetype", "2"}};
                    send = [&] { return https.Post("/Mavrin/api/taxi/paymentqrontime", body.dump(), "application/json"); };
                } else {
                    // Each card payment needs a login first, timed as its own kind. If it fails,
                    // the round is dropped and the next one moves on to another kind.
                    auto t = timed(CardLogin, [&] {
                        return http.Post("/Mavrin/api/taxi/login",
                                         json{{"mscode", mscode}, {"AccountName", holder.accountName},
                                              {"Password", platform::asciiLower(crypto::md5Hex(holder.password))}, {"Location", ""}}
                                             .dump(),
                                         "application/json");
                    });
                    if (!t || t->status != 200) {
                        noteTransportError("/login", t);
                        continue;
                    }
                    // The "DataInfo" of the login just made goes back as the payment's
                    // "AccessToken".
                    body = {{"mscode", mscode}, {"AccountName", holder.accountName},
                            {"AccessToken", json::parse(t->body)["DataInfo"]}, {"Amount", 1000 + n},
                            {"Description", "Thanh toan"}, {"SaleAccount", sale}, {"CardSeri", holder.serial}};
                    send = [&] { return http.Post("/Mavrin/api/taxi/payment", body.dump(), "application/json"); };
                }
                auto r = timed(oneTime ? OneTime : CardPayment, send);
                if (!r || r->status != 200) {
                    noteTransportError(oneTime ? "/paymentqrontime" : "/payment", r);
                    continue;
                }
                auto j = json::parse(r->body);
                // A refusal of a first attempt is counted and printed but is not part of the final
                // verdict.
                if (j["Status"].get<int>() < 1) {
                    ++refusedFirst;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> g(m);
                    // For an accepted payment "ResponseCode" carries the transaction code, which
                    // the history lists as "transid".
                    accepted.push_back(j["ResponseCode"].get<long long>());
                }
                // Since 3 and 5 share no factor, both payment kinds get retried. For client 0,
                // round 0 repeats a one-time payment, round 5 is a history request and never gets
                // here, and round 10 repeats a card payment.
                if (n % 5 == 0) {  // spending the same code or token again must fail
                    ++secondSpendTried;
                    // Sent directly rather than through timed(), so expected refusals do not mix
                    // with the payment latencies.
                    auto again = send();
                    if (again && again->status == 200 && json::parse(again->body)["Status"].get<int>() >= 1)
                        ++secondSpendAccepted;
                }
            }
        });
    }
    for (auto& t : clients) t.join();

    // The date range is wide enough to take in the payments of this run whatever day it is.
    auto history = json::parse(admin.Post("/Mavrin/api/driver/history",
                                          json{{"mscode", mscode}, {"SaleAccount", sale}, {"Username", ""},
                                               {"FromDate", "2000-01-01"}, {"ToDate", "2100-01-01"},
                                               {"Transid", "-1"}}
                                              .dump(),
                                          "application/json")
                                   ->body);
    std::map<long long, int> listed;
    // "DataInfo" is a string that itself holds JSON, hence the second parse. Its ids are text and
    // are turned into numbers to compare with the accepted ones; the map counts how often each
    // occurs.
    for (const auto& rec : json::parse(history["DataInfo"].get<std::string>()))
        ++listed[std::stoll(rec["transid"].get<std::string>())];
    // A set drops repeated codes, so a size below accepted.size() means two payments got the same
    // one: 7, 7, 8 gives 3 accepted but 2 distinct, and the run fails.
    std::set<long long> unique(accepted.begin(), accepted.end());
    long exactlyOnce = 0;
    // An id missing from the history reads as 0 and a doubled one as 2; neither adds to the sum.
    // Listed records that this run did not create are ignored.
    for (long long id : unique) exactlyOnce += listed[id] == 1 ? 1 : 0;

    std::printf("payments: %d clients, %.1f s\n", kClients, seconds);
    std::printf("  accepted payments           %zu (%.0f/s)\n", accepted.size(), static_cast<double>(accepted.size()) / seconds);
    std::printf("  distinct transaction codes  %zu\n", unique.size());
    std::printf("  in history exactly once     %ld of %zu\n", exactlyOnce, unique.size());
    std::printf("  refused first attempts      %ld\n", refusedFirst.load());
    std::printf("  second spends accepted      %ld of %ld tried\n", secondSpendAccepted.load(), secondSpendTried.load());
    std::printf("  transport errors            %ld%s%s\n", transportErrors.load(), firstTransportErrors.empty() ? "" : " — ",
                firstTransportErrors.c_str());
    std::printf("  server errors (HTTP 500)    %ld\n", server.serverErrors());
    std::printf("  history refused             %ld\n", historyRefused.load());
    for (int k = 0; k < kKinds; ++k) {
        auto& v = latencies[k];
        std::sort(v.begin(), v.end());
        // Needs `v` sorted. With 200 samples p50 reads index 100 and p99 index 198; the division
        // turns microseconds into milliseconds, so 2500 shows as 2.50. An empty kind gives 0.
        auto at = [&](double q) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))] / 1000.0; };
        std::printf("  %-18s %7zu requests   p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms\n", kindName[k], v.size(), at(0.5),
                    at(0.99), v.empty() ? 0.0 : static_cast<double>(v.back()) / 1000.0);
    }

    // "/history" of a seeded day (three records) beside a bare endpoint with the same pool.
    std::atomic<long> historyErrors{0}, bareErrors{0};
    // Asks for another day than the payment run did, so the answer's size does not depend on how
    // many payments were just accepted.
    std::string historyBody = json{{"mscode", mscode}, {"SaleAccount", sale}, {"Username", ""},
                                   {"FromDate", dayBefore(3)}, {"ToDate", dayBefore(3)}, {"Transid", "-1"}}
                                  .dump();
    // Half the run time, capped: 5 s gives 2.5 s for each endpoint, 60 s gives 5 s.
    const double rateSeconds = std::min(seconds / 2, 5.0);
    double historyRate = rate(server.httpPort(), "/Mavrin/api/driver/history", historyBody, rateSeconds, historyErrors);

    httplib::Server bare;
    // cpp-httplib takes ownership of the returned pool. A keep-alive connection occupies a worker
    // while it is open, so the pool must be larger than the number of clients.
    bare.new_task_queue = [] { return new httplib::ThreadPool(kClients + 16); };
    // The server closes a connection once it has served this many requests; a high limit keeps
    // reconnects out of the measurement.
    bare.set_keep_alive_max_count(100000);
    bare.set_tcp_nodelay(true);
    bare.Post("/bare", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ResponseCode":1})", "application/json; charset=utf-8");
    });
    // Binding first makes the port known here, before the blocking listen call moves to its own
    // thread. The wait below holds back the first request until the server is running.
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });
    while (!bare.is_running()) std::this_thread::yield();
    // Measured after "/history" rather than alongside it, so the two loads do not compete for the
    // processor.
    double bareRate = rate(barePort, "/bare", historyBody, rateSeconds, bareErrors);
    // stop() makes listen_after_bind() return, without which the join would wait forever.
    bare.stop();
    bareThread.join();

    std::printf("history: %d keep-alive clients, %.1f s each\n", kClients, rateSeconds);
    std::printf("  /history                    %.0f requests/s (%ld errors)\n", historyRate, historyErrors.load());
    std::printf("  bare cpp-httplib endpoint   %.0f requests/s (%ld errors)\n", bareRate, bareErrors.load());
    std::printf("  ratio /history : bare       %.2f\n", bareRate > 0 ? historyRate / bareRate : 0.0);

    // The server stops before its data directory is deleted. With an error_code the removal does
    // not throw, and a failure there leaves the verdict unchanged.
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    bool ok = exactlyOnce == static_cast<long>(unique.size()) && unique.size() == accepted.size() &&
              secondSpendAccepted == 0 && historyRefused == 0 && server.serverErrors() == 0 && transportErrors == 0 && historyErrors == 0 &&
              bareErrors == 0;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
