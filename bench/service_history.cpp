// Decoding a history response's "DataInfo" text of 10,000 transactions into records.
#include <benchmark/benchmark.h>

#include "service/History.h"

namespace {

std::string historyText(int count) {
    JSON list = JSON::array();
    for (int i = 0; i < count; ++i) {
        std::string transid = "T";
        transid += std::to_string(1000000 + i);
        list.push_back({{"amount", std::to_string(10000 + i * 7)},
                        {"status", i % 5 == 0 ? "0" : "1"},
                        {"transdate", "2016-03-05 10:11:12"},
                        {"mscode", "MS000123"},
                        {"statusname", i % 5 == 0 ? "Thất bại" : "Thành công"},
                        {"saleaccount", "0981234567"},
                        {"username", "Nguyễn Văn A"},
                        {"transid", transid},
                        {"desc", "Thanh toan cuoc taxi"}});
    }
    return list.dump();
}

void BM_HistoriesFromDataInfo(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const JSON dataInfo = historyText(count);
    for (auto _ : state) {
        auto records = historiesFromDataInfo(dataInfo);
        if (records.size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("wrong record count");
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dataInfo.get_ref<const std::string&>().size()));
}
BENCHMARK(BM_HistoriesFromDataInfo)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
