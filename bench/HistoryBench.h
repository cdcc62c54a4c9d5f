#pragma once
// Shared by the history benchmarks: answers of any length, and the tail of per-iteration times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/History.h"

namespace history_bench {

inline const std::vector<int> kSizes = {10, 100, 1000, 10000, 100000};

// A "DataInfo" text of `count` transactions as the sandbox writes them (keys in its order).
inline std::string listText(int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int n = 0; n < count; ++n) {
        list.push_back({{"amount", std::to_string(10000 + n * 7)}, {"status", n % 5 == 0 ? "0" : "1"},
                        {"transdate", "2016-03-05 10:11:12"}, {"mscode", "MS000123"},
                        {"statusname", n % 5 == 0 ? "Thất bại" : "Thành công"}, {"saleaccount", "0981234567"},
                        {"username", "Nguyễn Văn A"}, {"transid", std::to_string(1000000000 + n)},
                        {"desc", "Cuốc xe số " + std::to_string(n)}});
    }
    return list.dump();
}

// Enough timed runs for a tail, without the largest lists taking minutes.
inline benchmark::IterationCount runsFor(int count) {
    return std::clamp<benchmark::IterationCount>(2'000'000 / count, 10, 2000);
}

// Each iteration timed on its own; the counters give microseconds per record at the median,
// p90, p99 and the maximum. The time is the thread's CPU time: on a machine shared with other
// work, time spent preempted is another process's, not the code's.
class Tail {
public:
    template <typename Work>
    void time(Work&& work) {
        const double start = threadMicroseconds();
        work();
        samples_.push_back(threadMicroseconds() - start);
    }
    void report(benchmark::State& state, int records) {
        if (samples_.empty()) return;
        std::sort(samples_.begin(), samples_.end());
        const auto at = [&](double q) {
            const auto i = std::min(samples_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples_.size())));
            return samples_[i] / records;
        };
        state.counters["us_rec_p50"] = at(0.5);
        state.counters["p90"] = at(0.9);
        state.counters["p99"] = at(0.99);
        state.counters["max"] = samples_.back() / records;
        state.counters["records"] = records;
    }

private:
    static double threadMicroseconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }
    std::vector<double> samples_;
};

// The baseline: the whole "DataInfo" text parsed as one document, as one would without the nesting
// defence, then a record built from each element.
inline void BM_PlainParse(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = listText(count);
    Tail tail;
    for (auto _ : state) {
        tail.time([&] {
            const JSON list = JSON::parse(text);
            std::vector<History> records;
            records.reserve(list.size());
            for (const JSON& element : list) records.emplace_back(element);
            benchmark::DoNotOptimize(records.data());
        });
    }
    tail.report(state, count);
}

// One benchmark per size, each with its own number of runs.
inline void registerSizes(const char* name, void (*run)(benchmark::State&)) {
    for (int count : kSizes)
        benchmark::RegisterBenchmark(name, run)->Arg(count)->Iterations(runsFor(count))->Unit(benchmark::kMicrosecond);
}

}  // namespace history_bench
