// Decoding a history answer's "DataInfo" text into records, from 10 to 100,000 transactions,
// beside what one would write without the nesting defence: the whole text parsed as one JSON
// document, then a record built from each element.
//
//   taskset -c 2 bench_service_history --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "bench/HistoryBench.h"
#include "service/History.h"

namespace {

using history_bench::BM_PlainParse;
using history_bench::Tail;

void BM_HistoriesFromDataInfo(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const JSON dataInfo = history_bench::listText(count);
    Tail tail;
    for (auto _ : state) {
        std::size_t decoded = 0;
        tail.time([&] {
            auto records = historiesFromDataInfo(dataInfo);
            decoded = records.size();
            benchmark::DoNotOptimize(records.data());
        });
        if (decoded != static_cast<std::size_t>(count)) {
            state.SkipWithError("wrong record count");
            break;
        }
    }
    tail.report(state, count);
}

}  // namespace

int main(int argc, char** argv) {
    history_bench::registerSizes("plain_parse", BM_PlainParse);
    history_bench::registerSizes("historiesFromDataInfo", BM_HistoriesFromDataInfo);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
