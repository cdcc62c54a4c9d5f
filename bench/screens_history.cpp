// The history screen handling a searched range's answer, from 10 to 100,000 transactions: the
// answer's "DataInfo" decoded into records, the table reloaded with cells for the visible rows
// only, and the takings line. Beside it the reload alone (records already listed), the whole
// answer from its HTTP body (the transport's parse first), and the plain parse of the same
// "DataInfo" text as the baseline.
//
//   taskset -c 2 bench_screens_history --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "bench/HistoryBench.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "screens/history/HistoryViewController.h"
#include "service/HttpTransport.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

namespace {

using history_bench::BM_PlainParse;
using history_bench::Tail;

JSON responseOf(int count) {
    return JSON{{"ResponseCode", 1}, {"Description", "Thành công"}, {"DataInfo", history_bench::listText(count)}};
}

enum class Part { Answer, ReloadOnly, FromBody };

// The screen in a window of a phone's size, in date-range mode (every record becomes a row).
void run(benchmark::State& state, Part part) {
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
        screen->isHistory = false;
        const int count = static_cast<int>(state.range(0));
        const JSON response = responseOf(count);
        const std::string body = response.dump();
        screen->showListResponse(response);

        Tail tail;
        std::size_t visible = 0;
        for (auto _ : state) {
            tail.time([&] {
                switch (part) {
                    case Part::Answer: screen->showListResponse(response); break;
                    case Part::ReloadOnly: screen->tbHistory->reloadData(); break;
                    case Part::FromBody:
                        screen->showListResponse(*HttpTransport::interpretResponse(200, "application/json; charset=utf-8", body).response);
                        break;
                }
                visible = screen->tbHistory->visibleCells().size();
            });
            benchmark::DoNotOptimize(visible);
        }
        if (screen->tbHistory->numberOfRowsInSection(0) != count || visible == 0)
            state.SkipWithError("the table does not show the records");
        tail.report(state, count);
        state.counters["visible"] = static_cast<double>(visible);
        window->setRootViewController(nullptr);
        loop->runPending();
    }
    ui::NavigationBar::appearance().reset();
}

void BM_HistoryAnswer(benchmark::State& state) { run(state, Part::Answer); }
void BM_HistoryReloadOnly(benchmark::State& state) { run(state, Part::ReloadOnly); }
void BM_HistoryAnswerFromBody(benchmark::State& state) { run(state, Part::FromBody); }

}  // namespace

int main(int argc, char** argv) {
    history_bench::registerSizes("plain_parse", BM_PlainParse);
    history_bench::registerSizes("showListResponse", BM_HistoryAnswer);
    history_bench::registerSizes("reloadData_only", BM_HistoryReloadOnly);
    history_bench::registerSizes("answer_from_http_body", BM_HistoryAnswerFromBody);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
