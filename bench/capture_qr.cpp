// QR recognition on a corpus of hard camera frames (bench/corpus/), at 720p and 1080p: our
// recognizer beside zxing-cpp 1.4's ReadBarcode with QR-only hints (what a zxing user would
// configure), both timed on every frame in the same run on one core, and the recognition of
// the current zxing-cpp release (zxing-wasm under node) on the same frames as a reference.
//
//   bench_capture_qr [--frames N] [--repeat R] [--seed S] [--kinds] [--misses] [--variants]
//
// N frames per size (default 120, a fifth without a code), each read R times by each reader
// (default 3; a frame's time is the median of its R). --kinds prints recognition per kind of
// frame, --misses each frame another reader reads and ours misses, with what makes it hard,
// --variants also times our recognizer with each of its choices turned off. The
// reference runs when FAREPAY_ZXING_WASM names a folder holding node_modules/zxing-wasm and
// `node` is on the PATH (scripts/bench.sh installs it); without it the column is skipped.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/corpus/QrCorpus.h"
#include "platform/capture/QrRecognizer.h"

using platform::capture::Frame;
using platform::capture::QrRecognizer;

namespace {

using Texts = std::vector<std::string>;

struct Reader {
    std::string name;
    std::function<Texts(const Frame&)> read;
};

Reader baseline() {
    auto hints = std::make_shared<ZXing::DecodeHints>();
    hints->setFormats(ZXing::BarcodeFormat::QRCode);
    return {"zxing 1.4 ReadBarcode, QR only", [hints](const Frame& f) {
                auto r = ZXing::ReadBarcode({f.data, f.width, f.height, ZXing::ImageFormat::Lum, f.rowStride}, *hints);
                return r.isValid() ? Texts{r.text()} : Texts{};
            }};
}

Reader ours(const std::string& name, QrRecognizer::Options options) {
    auto recognizer = std::make_shared<QrRecognizer>(options);
    return {name, [recognizer](const Frame& f) {
                Texts out;
                for (const auto& c : recognizer->recognize(f)) out.push_back(c.stringValue);
                return out;
            }};
}

// The choices behind ours, each turned off alone.
std::vector<Reader> variants() {
    std::vector<Reader> v;
    auto with = [&](const char* name, auto change) {
        QrRecognizer::Options o;
        change(o);
        v.push_back(ours(name, o));
    };
    with("ours without the finder check", [](auto& o) { o.finderCheck = false; });
    with("ours without region passes", [](auto& o) { o.regionPasses = false; });
    with("ours without the full-size pass", [](auto& o) { o.fullSizeRetry = false; });
    with("ours without the small-module look", [](auto& o) { o.smallModuleLook = false; });
    with("ours full size only", [](auto& o) { o.downscaleFrom = 0; });
    return v;
}

struct Result {
    std::vector<Texts> texts;               // per frame, from the first reading
    std::vector<double> msCode, msEmpty;    // per-frame medians
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p90(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(0.9 * static_cast<double>(v.size())))];
}

bool reads(const Texts& texts, const std::string& expected) {
    return !expected.empty() && std::find(texts.begin(), texts.end(), expected) != texts.end();
}

struct Tally {
    int read = 0, wrong = 0, falsePositives = 0;
};

Tally tally(const std::vector<benchcorpus::CorpusFrame>& corpus, const std::vector<Texts>& texts) {
    Tally t;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto& expected = corpus[i].text;
        if (expected.empty()) {
            t.falsePositives += texts[i].empty() ? 0 : 1;
            continue;
        }
        t.read += reads(texts[i], expected) ? 1 : 0;
        t.wrong += std::any_of(texts[i].begin(), texts[i].end(), [&](const auto& s) { return s != expected; }) ? 1 : 0;
    }
    return t;
}

// The reference's texts per frame, or nothing when it cannot run.
std::optional<std::vector<Texts>> referenceTexts(const std::vector<benchcorpus::CorpusFrame>& corpus, const char* why[]) {
    const char* module = std::getenv("FAREPAY_ZXING_WASM");
    if (!module || !*module || !std::filesystem::exists(std::filesystem::path(module) / "node_modules" / "zxing-wasm")) {
        *why = "FAREPAY_ZXING_WASM names no folder with zxing-wasm (scripts/bench.sh installs it)";
        return std::nullopt;
    }
    if (std::system("node --version >/dev/null 2>&1") != 0) {
        *why = "node is not installed";
        return std::nullopt;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("farepay-qr-corpus-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    char name[32];
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        std::snprintf(name, sizeof name, "%05zu.pgm", i);
        testsupport::writePgm(dir / name, corpus[i].image);
    }
    const std::string command = "node '" FAREPAY_BENCH_DIR "/capture_reference.mjs' '" + std::string(module) + "' '" +
                                dir.string() + "'";
    std::vector<Texts> texts(corpus.size());
    std::size_t lines = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(p)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            std::vector<std::string> fields;
            for (std::size_t start = 0;;) {
                const auto tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            const auto index = static_cast<std::size_t>(std::atoi(fields[0].c_str()));
            if (index < texts.size()) texts[index].assign(fields.begin() + 1, fields.end());
            ++lines;
            line.clear();
        }
        pclose(p);
    }
    std::filesystem::remove_all(dir);
    if (lines != corpus.size()) {
        *why = "the node reader failed (see above)";
        return std::nullopt;
    }
    return texts;
}

struct Options {
    int frames = 120;
    int repeat = 3;
    unsigned seed = 1;
    bool kinds = false;
    bool misses = false;
    bool variants = false;
};

void runSize(int width, int height, const Options& opt) {
    const auto start = std::chrono::steady_clock::now();
    const auto corpus = benchcorpus::makeQrCorpus(width, height, opt.frames, opt.seed);
    std::vector<Frame> frames;
    for (const auto& f : corpus) frames.push_back(f.image.toFrame());  // live camera frames
    const auto withCode = std::count_if(corpus.begin(), corpus.end(), [](const auto& f) { return !f.text.empty(); });
    const double madeIn = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<Reader> readers{ours("ours", QrRecognizer::Options{}), baseline()};
    if (opt.variants)
        for (auto& v : variants()) readers.push_back(std::move(v));
    std::vector<Result> results(readers.size());
    for (auto& r : results) r.texts.resize(frames.size());
    // Frame by frame, the readers in turn: both see the same machine load.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t k = 0; k < readers.size(); ++k) {
            std::vector<double> ms;
            for (int rep = 0; rep < opt.repeat; ++rep) {
                const auto t0 = std::chrono::steady_clock::now();
                auto texts = readers[k].read(frames[i]);
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (rep == 0) results[k].texts[i] = std::move(texts);
            }
            (corpus[i].text.empty() ? results[k].msEmpty : results[k].msCode).push_back(median(ms));
        }
    }
    const char* why = "";
    const auto reference = referenceTexts(corpus, &why);

    std::printf("\n%dx%d: %zu frames (%ld with a code, %ld without), seed %u, made in %.1f s; each read %d times\n",
                width, height, frames.size(), static_cast<long>(withCode), static_cast<long>(frames.size()) - withCode,
                opt.seed, madeIn, opt.repeat);
    std::printf("  %-34s %14s %6s %6s %17s %17s\n", "", "recognised", "wrong", "false+", "code med/p90 ms",
                "empty med/p90 ms");
    for (std::size_t k = 0; k < readers.size(); ++k) {
        const Tally t = tally(corpus, results[k].texts);
        std::printf("  %-34s %4d = %5.1f %% %6d %6d %8.2f %8.2f %8.2f %8.2f\n", readers[k].name.c_str(), t.read,
                    100.0 * t.read / static_cast<double>(withCode), t.wrong, t.falsePositives, median(results[k].msCode),
                    p90(results[k].msCode), median(results[k].msEmpty), p90(results[k].msEmpty));
    }
    if (reference) {
        const Tally t = tally(corpus, *reference);
        std::printf("  %-34s %4d = %5.1f %% %6d %6d %17s %17s\n", "current zxing-cpp (zxing-wasm)", t.read,
                    100.0 * t.read / static_cast<double>(withCode), t.wrong, t.falsePositives, "(not timed)", "");
    } else {
        std::printf("  current zxing-cpp (zxing-wasm): skipped, %s\n", why);
    }
    const auto& o = results[0];
    const auto& b = results[1];
    std::printf("  speed of ours against the 1.4 QR-only call: frames with a code %.1fx (p90 %.1fx), "
                "without %.1fx (p90 %.1fx)\n",
                median(b.msCode) / median(o.msCode), p90(b.msCode) / p90(o.msCode), median(b.msEmpty) / median(o.msEmpty),
                p90(b.msEmpty) / p90(o.msEmpty));
    auto missed = [&](const std::vector<Texts>& other) {
        std::map<std::string, int> byKind;
        int n = 0;
        for (std::size_t i = 0; i < corpus.size(); ++i)
            if (reads(other[i], corpus[i].text) && !reads(o.texts[i], corpus[i].text)) ++n, ++byKind[corpus[i].kind];
        std::string s = std::to_string(n);
        for (const auto& [kind, count] : byKind) s += (s.find('(') == std::string::npos ? " (" : ", ") + kind + " " + std::to_string(count);
        return s + (byKind.empty() ? "" : ")");
    };
    std::printf("  frames the 1.4 call reads and ours misses: %s\n", missed(b.texts).c_str());
    if (reference) std::printf("  frames the current release reads and ours misses: %s\n", missed(*reference).c_str());
    if (opt.misses)
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            const bool byOld = reads(b.texts[i], corpus[i].text), byCurrent = reference && reads((*reference)[i], corpus[i].text);
            if ((byOld || byCurrent) && !reads(o.texts[i], corpus[i].text))
                std::printf("    frame %3zu (%s; read by %s): %s\n", i, corpus[i].kind.c_str(),
                            byOld && byCurrent ? "both" : byOld ? "1.4" : "the current release", benchcorpus::describe(corpus[i]).c_str());
        }
    if (opt.kinds) {
        std::printf("  recognised per kind: ours / 1.4 QR-only%s\n", reference ? " / current release" : "");
        for (const auto& kind : benchcorpus::corpusKinds()) {
            if (kind == "none") continue;
            int total = 0, a = 0, c = 0, r = 0;
            for (std::size_t i = 0; i < corpus.size(); ++i) {
                if (corpus[i].kind != kind) continue;
                ++total;
                a += reads(o.texts[i], corpus[i].text);
                c += reads(b.texts[i], corpus[i].text);
                r += reference && reads((*reference)[i], corpus[i].text);
            }
            std::printf("    %-16s %3d / %3d", kind.c_str(), a, c);
            if (reference) std::printf(" / %3d", r);
            std::printf("  of %d\n", total);
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--frames") opt.frames = std::max(5, next());
        else if (a == "--repeat") opt.repeat = std::max(1, next());
        else if (a == "--seed") opt.seed = static_cast<unsigned>(next());
        else if (a == "--kinds") opt.kinds = true;
        else if (a == "--misses") opt.misses = true;
        else if (a == "--variants") opt.variants = true;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--repeat R] [--seed S] [--kinds] [--misses] [--variants]\n", argv[0]);
            return 2;
        }
    }
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) runSize(w, h, opt);
    return 0;
}
