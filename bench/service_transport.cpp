// One operation's round trip through BackendManager (body building, the transport's worker
// thread, delivery on the main queue) beside a bare libcurl request on a reused easy handle, to
// the same local server. Prints the ratio of the two.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "service/BackendManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

// Used as the default reply for both benchmarks, so each side of the ratio receives the same
// bytes.
const char* kReply = R"({"ResponseCode":1,"Desc":"OK","Fullname":"Nguyen Van A","Email":"a@b.vn","Passport":"1"})";

// Function-local statics build the server on the first call and set its reply once; main and both
// benchmarks then share that instance and its port.
testsupport::TestHttpServer& server() {
    static testsupport::TestHttpServer s;
    static bool configured = [] {
        s.setDefaultReply({200, "application/json; charset=utf-8", kReply});
        return true;
    }();
    (void)configured;
    return s;
}

// range(0): 1 "/getaccount" (its body carries TransDate), 0 "/resendactivecode" (no date).
void BM_BackendManagerRoundTrip(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the settings store that keeps its file in
    // this directory.
    testsupport::TempDir dir("farepay-bench");
    auto loop = std::make_shared<platform::RunLoop>(platform::RunLoop::ClockKind::Real);
    platform::Environment e;
    e.mainQueue = loop;
    e.log = std::make_shared<platform::MemoryLogSink>();
    e.dataDirectory = dir.path();
    // Installed before the store and the backend are created and, by reverse destruction order,
    // removed after this function has let go of them.
    platform::ScopedEnvironment env(std::move(e));
    auto prefs = std::make_shared<SettingsStore>(dir.path() / "settings.sqlite");
    auto backend = std::make_shared<BackendManager>(Endpoints::forHost("127.0.0.1", server().port()), prefs);

    for (auto _ : state) {
        bool done = false, ok = false;
        // The generic parameters let one handler serve both calls, whatever their response types.
        auto handler = [&](const auto& error, const auto& response) {
            done = true;
            ok = !error && response;
        };
        if (state.range(0)) backend->getAccountWithCompletionHandler("0981234567", handler);
        else backend->resendActiveCodeWithCompletionHandler("0981234567", handler);
        // The answer is delivered on the main queue, which is this loop, so it arrives only while
        // the loop runs here. A false result from runUntil ends the benchmark like a failed
        // request.
        if (!loop->runUntil([&] { return done; }) || !ok) {
            state.SkipWithError("request failed");
            break;
        }
    }
    // Drops the requests the server has recorded, so they do not pile up from one benchmark to the
    // next.
    server().clearRequests();
}

// libcurl treats any return value other than the full byte count as a write error and aborts the
// transfer.
size_t discard(char*, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(size * count, ' ');
    return size * count;
}

// The handle, headers and body are prepared once outside the loop, so an iteration measures only a
// request on a connection libcurl can keep open.
void BM_BareCurlRoundTrip(benchmark::State& state) {
    CURL* easy = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port()) + "/Mavrin/api/driver/getaccount";
    // libcurl does not copy CURLOPT_POSTFIELDS data, so this string must live until the last
    // transfer is done; the same goes for the header list.
    const std::string body = R"({"AccountName":"0981234567","TransDate":"240305070809"})";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string sink;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    for (auto _ : state) {
        sink.clear();
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(sink.data());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    server().clearRequests();
}

// Real time is needed because much of a round trip is spent waiting or on other threads, which
// this thread's CPU time would miss. It also adds "/real_time" to the names that main looks up.
BENCHMARK(BM_BareCurlRoundTrip)->UseRealTime();
BENCHMARK(BM_BackendManagerRoundTrip)->Arg(1)->Arg(0)->UseRealTime();

// Keeps each benchmark's real time per iteration for the ratio. With repetitions
// (--benchmark_repetitions=N --benchmark_enable_random_interleaving=true) the median of each
// side is used, so one noisy repetition of either side does not decide the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without aggregates a later repetition overwrites an earlier one. Runs with an error are left
    // out, so a failed benchmark has no entry and main prints no ratio for it.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration) times[r.run_name.str()] = r.GetAdjustedRealTime();
            else if (r.aggregate_name == "median") medians[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& result() const { return medians.empty() ? times : medians; }
    std::map<std::string, double> times, medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Called before any other thread is started, because libcurl's global setup is not thread-safe
    // in every build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!server().ok()) {
        std::fprintf(stderr, "could not start the local server\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& times = reporter.result();
    const auto bare = times.find("BM_BareCurlRoundTrip/real_time");
    // These names must match the registered ones, argument included. A benchmark that was filtered
    // out is not found and its line is skipped. For example, 130 against a bare 100 prints 1.300,
    // above the goal.
    for (const auto& [name, label] : {std::pair{"BM_BackendManagerRoundTrip/1/real_time", "/getaccount"},
                                      std::pair{"BM_BackendManagerRoundTrip/0/real_time", "/resendactivecode"}}) {
        const auto ours = times.find(name);
        if (bare != times.end() && ours != times.end() && bare->second > 0)
            std::printf("BackendManager %s / bare libcurl round trip: %.3f (goal: at most 1.2)\n", label,
                        ours->second / bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
