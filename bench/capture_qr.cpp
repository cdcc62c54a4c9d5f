// QR recognition per camera frame: our recognizer beside zxing-cpp's default call (all formats,
// default hints) on the same frames, and the recognition rate of each on camera-like frames.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/capture/QrRecognizer.h"
#include "tests/support/QrFrames.h"

using platform::capture::Frame;
using platform::capture::QrRecognizer;

namespace {

// A way of reading a frame; returns the texts found.
using Reader = std::function<std::vector<std::string>(const Frame&)>;

ZXing::ImageView viewOf(const Frame& f) {
    return {f.data, f.width, f.height, ZXing::ImageFormat::Lum, f.rowStride};
}

std::vector<std::string> textsOf(const ZXing::Results& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        if (r.isValid()) out.push_back(r.text());
    return out;
}

Reader ours(QrRecognizer::Options options) {
    auto recognizer = std::make_shared<QrRecognizer>(options);
    return [recognizer](const Frame& f) {
        std::vector<std::string> out;
        for (const auto& c : recognizer->recognize(f)) out.push_back(c.stringValue);
        return out;
    };
}

struct Variant {
    std::string name;
    Reader read;
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = [] {
        std::vector<Variant> v;
        v.push_back({"zxing_ReadBarcode_default", [](const Frame& f) {
                         auto r = ZXing::ReadBarcode(viewOf(f));
                         return r.isValid() ? std::vector<std::string>{r.text()} : std::vector<std::string>{};
                     }});
        v.push_back({"zxing_ReadBarcodes_default", [](const Frame& f) { return textsOf(ZXing::ReadBarcodes(viewOf(f))); }});
        v.push_back({"ours", ours(platform::capture::QrRecognizer().options())});
        // The choices behind ours, each changed alone.
        const QrRecognizer::Options o = QrRecognizer().options();
        auto with = [&](auto change) {
            auto copy = o;
            change(copy);
            return ours(copy);
        };
        v.push_back({"ours_without_tryHarder", with([](auto& x) { x.tryHarder = false; })});
        v.push_back({"ours_with_tryRotate", with([](auto& x) { x.tryRotate = true; })});
        v.push_back({"ours_full_size_only", with([](auto& x) { x.downscaleFrom = 0; })});
        v.push_back({"ours_half_size_only", with([](auto& x) { x.fullSizeRetry = false; })});
        v.push_back({"ours_halving_from_480", with([](auto& x) { x.downscaleFrom = 480; })});
        return v;
    }();
    return all;
}

const Frame& frameFor(int width, int height, bool withCode) {
    static std::map<std::tuple<int, int, bool>, Frame> cache;
    auto key = std::make_tuple(width, height, withCode);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Frame f;
    if (withCode) {
        std::mt19937 rng(11);
        auto scene = testsupport::randomCameraScene(rng, width, height, "T4821_1");
        scene.codes[0].size = std::min(width, height) * 0.35;  // a code held at a usual distance
        scene.codes[0].centerX = width * 0.55;
        scene.codes[0].centerY = height * 0.5;
        scene.blurRadius = 1;
        scene.noise = 4;
        f = renderQrScene(scene).toFrame();
    } else {
        f = testsupport::sceneWithoutCode(width, height, 3).toFrame();
    }
    return cache.emplace(key, f).first->second;
}

void recognise(benchmark::State& state, const Variant* variant, int width, int height, bool withCode) {
    const Frame& frame = frameFor(width, height, withCode);
    std::size_t found = 0;
    for (auto _ : state) {
        auto texts = variant->read(frame);
        found += texts.size();
        benchmark::DoNotOptimize(texts);
    }
    state.counters["codes_per_frame"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}

// The recognition rate on camera-like frames: random size, place, rotation, tilt, blur, noise.
void printRecognitionRates(int width, int height, int count) {
    std::mt19937 rng(2024);
    std::vector<std::pair<Frame, std::string>> set;
    for (int i = 0; i < count; ++i) {
        const std::string text = (i % 3 == 0 ? "T" : "CARD-") + std::to_string(100000 + i * 7919) + (i % 2 ? "_1" : "");
        set.emplace_back(renderQrScene(testsupport::randomCameraScene(rng, width, height, text)).toFrame(), text);
    }
    std::printf("Recognition rate on %d camera-like frames of %dx%d:\n", count, width, height);
    // Which frames each reader got, to see also what one gets that another misses.
    std::vector<std::vector<bool>> got;
    for (const auto& v : variants()) {
        std::vector<bool> mine;
        for (const auto& [frame, text] : set) {
            auto texts = v.read(frame);
            mine.push_back(std::find(texts.begin(), texts.end(), text) != texts.end());
        }
        got.push_back(std::move(mine));
    }
    for (std::size_t i = 0; i < variants().size(); ++i) {
        const auto hits = std::count(got[i].begin(), got[i].end(), true);
        std::printf("  %-28s %3ld / %d = %5.1f%%", variants()[i].name.c_str(), static_cast<long>(hits), count,
                    100.0 * static_cast<double>(hits) / count);
        for (std::size_t d = 0; d < 2; ++d) {  // the two default calls come first
            long missed = 0;
            for (std::size_t k = 0; k < set.size(); ++k) missed += got[d][k] && !got[i][k];
            std::printf("   missed of %s: %ld", d == 0 ? "ReadBarcode" : "ReadBarcodes", missed);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Prints, after the usual table, how many times faster ours is than each default call.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the medians are compared.
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration && !times_.count(r.run_name.str())) times_[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") times_[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSpeed of ours against zxing-cpp's default call (times faster):\n");
        for (const auto& [name, t] : times_) {
            const auto pos = name.find("/ours/");
            if (pos == std::string::npos) continue;
            for (const char* other : {"zxing_ReadBarcode_default", "zxing_ReadBarcodes_default"}) {
                auto o = times_.find(name.substr(0, pos) + "/" + other + "/" + name.substr(pos + 6));
                if (o != times_.end())
                    std::printf("  %-40s vs %-28s %6.1fx\n", name.c_str(), other, o->second / t);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& v : variants())
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
            for (bool code : {true, false})
                benchmark::RegisterBenchmark(("Recognise/" + v.name + "/" + std::to_string(w) + "x" + std::to_string(h) +
                                              (code ? "/code" : "/no_code")).c_str(),
                                             recognise, &v, w, h, code)
                    ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    printRecognitionRates(1280, 720, 120);
    printRecognitionRates(1920, 1080, 120);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
