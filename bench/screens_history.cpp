// The history screen's reload of a large answer: the response's DataInfo parsed into records,
// the table reloaded, and cells realised for the visible rows.
#include <benchmark/benchmark.h>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "screens/history/HistoryViewController.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

namespace {

JSON responseOf(int count) {
    auto list = JSON::array();
    for (int n = 0; n < count; ++n) {
        list.push_back({{"amount", std::to_string(10000 + n)}, {"status", n % 7 ? "1" : "0"},
                        {"transdate", "2016-03-05 10:00:00"}, {"mscode", "MS-7"}, {"statusname", "Thành công"},
                        {"saleaccount", "0981234567"}, {"username", "0912345678"},
                        {"transid", std::to_string(900000 + n)}, {"desc", "Cuốc xe số " + std::to_string(n)}});
    }
    return JSON{{"ResponseCode", 1}, {"Description", "Thành công"}, {"DataInfo", list.dump()}};
}

void BM_HistoryReload(benchmark::State& state) {
    auto loop = std::make_shared<platform::RunLoop>();
    platform::Environment env;
    env.mainQueue = loop;
    env.log = std::make_shared<platform::MemoryLogSink>();
    env.screenSize = {390, 780};
    platform::ScopedEnvironment scope(std::move(env));
    {
        auto window = std::make_shared<ui::Window>();
        auto screen = std::make_shared<HistoryViewController>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        loop->runPending();
        screen->isHistory = false;  // the searched range: every record becomes a row
        const JSON response = responseOf(static_cast<int>(state.range(0)));

        std::size_t visible = 0;
        for (auto _ : state) {
            screen->showListResponse(response);
            visible = screen->tbHistory->visibleCells().size();
            benchmark::DoNotOptimize(visible);
        }
        if (screen->tbHistory->numberOfRowsInSection(0) != state.range(0) || visible == 0)
            state.SkipWithError("the table does not show the records");
        state.counters["rows"] = static_cast<double>(screen->tbHistory->numberOfRowsInSection(0));
        state.counters["visible"] = static_cast<double>(visible);
        window->setRootViewController(nullptr);
        loop->runPending();
    }
    ui::NavigationBar::appearance().reset();
}

}  // namespace

BENCHMARK(BM_HistoryReload)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
