// QR recognition on seeded corpora of camera frames (bench/corpus/) at 640x480, 1280x720 and
// 1920x1080 and on photo-like pictures: our recognizer beside zxing-cpp 1.4's ReadBarcode with
// QR-only hints (what a zxing user would configure), both timed on every frame in the same run on
// one core, and the recognition of the current zxing-cpp release (zxing-wasm under node) on the
// same frames as a reference.
//
//   bench_capture_qr [--frames N] [--photos N] [--clip K] [--seed S] [--sizes 480,720,1080]
//                    [--corpus camera,hard,photo] [--kinds] [--misses] [--variants]
//
// Corpora: "camera" (N frames a size, default 120, a fifth without a code), "hard" (N frames a
// size of harder scenes, a fifth without a code but with tempting backgrounds), "photo" (the
// photo-like pictures, default 120). A camera frame is played as a live clip of up to K identical
// frames (default 10, a third of a second at 30 fps) to ours, which may spread its work over
// them; the clip ends at the first read, as the app stops the camera there, and every frame
// played is timed. The 1.4 call gets the same clip (it reads each frame alike). "ours, still" reads each frame once
// as a picture the user chose, with every pass and no budget. Times: median, p90, p99 and the
// maximum, for frames with and without a code, and the live frames over ours' frame budget.
// --kinds prints recognition per kind, --misses each frame another reader reads and ours misses,
// --variants also times ours with each of its choices turned off. The reference runs when
// FAREPAY_ZXING_WASM names a folder holding node_modules/zxing-wasm and `node` is on the PATH
// (scripts/bench.sh installs it); without it the column is skipped.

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
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus/HardCorpus.h"
#include "bench/corpus/QrCorpus.h"
#include "platform/capture/QrRecognizer.h"

using benchcorpus::CorpusFrame;
using platform::capture::Frame;
using platform::capture::QrRecognizer;

namespace {

using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

struct Reader {
    std::string name;
    std::function<Texts(const Frame&)> read;
    bool live = true;   // reads the clip; false: once, as a still picture
    bool ours = false;  // its live frames are held to the frame budget
};

Reader baseline() {
    auto hints = std::make_shared<ZXing::DecodeHints>();
    hints->setFormats(ZXing::BarcodeFormat::QRCode);
    return {"zxing 1.4 ReadBarcode, QR only", [hints](const Frame& f) {
                auto r = ZXing::ReadBarcode({f.data, f.width, f.height, ZXing::ImageFormat::Lum, f.rowStride}, *hints);
                return r.isValid() ? Texts{r.text()} : Texts{};
            }};
}

Reader ours(const std::string& name, QrRecognizer::Options options, bool live = true) {
    auto recognizer = std::make_shared<QrRecognizer>(options);
    return {name, [recognizer, live](const Frame& f) {
                Frame frame = f;
                frame.still = !live;
                Texts out;
                for (const auto& c : recognizer->recognize(frame)) out.push_back(c.stringValue);
                return out;
            },
            live, true};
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

// The frame budget ours holds its live frames to (its default options).
double budgetMs(int width, int height) {
    static const QrRecognizer defaults;
    return std::chrono::duration<double, std::milli>(defaults.budgetFor(width, height)).count();
}

struct Result {
    std::vector<Texts> texts;             // per frame: every text any frame of its clip gave
    std::vector<double> msCode, msEmpty;  // per frame read (clips: every frame of the clip)
    int overBudget = 0;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }
double p90(const std::vector<double>& v) { return quantile(v, 0.9); }
double p99(const std::vector<double>& v) { return quantile(v, 0.99); }
double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Median, p90, p99 and maximum, in a column 27 wide.
std::string tail(const std::vector<double>& ms) {
    char out[64];
    if (ms.empty()) std::snprintf(out, sizeof out, "%27s", "-");
    else std::snprintf(out, sizeof out, "%6.2f %6.2f %6.2f %6.1f", median(ms), p90(ms), p99(ms), maximum(ms));
    return out;
}

bool reads(const Texts& texts, const std::string& expected) {
    return !expected.empty() && std::find(texts.begin(), texts.end(), expected) != texts.end();
}

struct Tally {
    int read = 0, wrong = 0, falsePositives = 0;
};

Tally tally(const std::vector<CorpusFrame>& corpus, const std::vector<Texts>& texts) {
    Tally t;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto& f = corpus[i];
        if (f.text.empty()) {
            t.falsePositives += texts[i].empty() ? 0 : 1;
            continue;
        }
        t.read += reads(texts[i], f.text) ? 1 : 0;
        t.wrong += std::any_of(texts[i].begin(), texts[i].end(), [&](const auto& s) {
            return s != f.text && std::find(f.otherTexts.begin(), f.otherTexts.end(), s) == f.otherTexts.end();
        });
    }
    return t;
}

// The reference's texts per frame, or nothing when it cannot run.
std::optional<std::vector<Texts>> referenceTexts(const std::vector<CorpusFrame>& corpus, const char** why) {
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
    int photos = 120;
    int clip = 10;
    unsigned seed = 1;
    std::vector<int> sizes{480, 720, 1080};
    std::vector<std::string> corpora{"camera", "hard", "photo"};
    bool kinds = false;
    bool misses = false;
    bool variants = false;
};

void runCorpus(const std::string& title, const std::vector<CorpusFrame>& corpus, const std::vector<std::string>& kinds,
               const Options& opt, double madeIn) {
    std::vector<Frame> frames;
    for (const auto& f : corpus) frames.push_back(f.image.toFrame());
    const auto withCode = std::count_if(corpus.begin(), corpus.end(), [](const auto& f) { return !f.text.empty(); });
    const bool stills = std::all_of(corpus.begin(), corpus.end(), [](const auto& f) { return f.still; });

    std::vector<Reader> readers;
    if (!stills) readers.push_back(ours("ours, live", QrRecognizer::Options{}));
    readers.push_back(ours("ours, still", QrRecognizer::Options{}, false));
    readers.push_back(baseline());
    if (opt.variants && !stills)
        for (auto& v : variants()) readers.push_back(std::move(v));
    std::vector<Result> results(readers.size());
    for (auto& r : results) r.texts.resize(frames.size());
    // Frame by frame, the readers in turn: all see the same machine load.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double budget = budgetMs(frames[i].width, frames[i].height);
        for (std::size_t k = 0; k < readers.size(); ++k) {
            const int plays = readers[k].live && !stills ? opt.clip : 1;
            auto& out = results[k];
            // A clip ends at its first read, as the app stops the camera there.
            for (int rep = 0; rep < plays && (rep == 0 || !reads(out.texts[i], corpus[i].text)); ++rep) {
                const auto t0 = Clock::now();
                auto texts = readers[k].read(frames[i]);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                (corpus[i].text.empty() ? out.msEmpty : out.msCode).push_back(ms);
                if (readers[k].ours && readers[k].live && ms > budget) ++out.overBudget;
                for (auto& t : texts)
                    if (std::find(out.texts[i].begin(), out.texts[i].end(), t) == out.texts[i].end()) out.texts[i].push_back(std::move(t));
            }
        }
    }
    const char* why = "";
    const auto reference = referenceTexts(corpus, &why);

    std::printf("\n%s: %zu frames (%ld with a code, %ld without), seed %u, made in %.1f s; %s\n", title.c_str(), frames.size(),
                static_cast<long>(withCode), static_cast<long>(frames.size()) - withCode, opt.seed, madeIn,
                stills ? "still pictures, each read once" : ("live clips of " + std::to_string(opt.clip) + " frames").c_str());
    std::printf("  %-32s %13s %5s %6s | %-27s | %-27s | %s\n", "", "recognised", "wrong", "false+",
                "with a code: med p90 p99 max", "without: med p90 p99 max", "over budget");
    for (std::size_t k = 0; k < readers.size(); ++k) {
        const Tally t = tally(corpus, results[k].texts);
        const auto& r = results[k];
        std::printf("  %-32s %4d = %5.1f%% %5d %6d | %s | %s |", readers[k].name.c_str(), t.read,
                    100.0 * t.read / static_cast<double>(withCode), t.wrong, t.falsePositives, tail(r.msCode).c_str(), tail(r.msEmpty).c_str());
        if (readers[k].ours && readers[k].live && !stills)
            std::printf(" %d of %zu", r.overBudget, r.msCode.size() + r.msEmpty.size());
        std::printf("\n");
    }
    if (reference) {
        const Tally t = tally(corpus, *reference);
        std::printf("  %-32s %4d = %5.1f%% %5d %6d | (not timed)\n", "current zxing-cpp (zxing-wasm)", t.read,
                    100.0 * t.read / static_cast<double>(withCode), t.wrong, t.falsePositives);
    } else {
        std::printf("  current zxing-cpp (zxing-wasm): skipped, %s\n", why);
    }
    const auto& o = results[0];
    const auto& b = results[stills ? 1 : 2];  // the 1.4 call
    std::printf("  %s against the 1.4 QR-only call: frames with a code %.1fx (p90 %.1fx), without %.1fx (p90 %.1fx); budget %.1f ms a frame\n",
                readers[0].name.c_str(), median(b.msCode) / median(o.msCode), p90(b.msCode) / p90(o.msCode),
                median(b.msEmpty) / std::max(1e-9, median(o.msEmpty)), p90(b.msEmpty) / std::max(1e-9, p90(o.msEmpty)),
                budgetMs(frames[0].width, frames[0].height));
    auto missed = [&](const std::vector<Texts>& other, const Result& mine) {
        std::map<std::string, int> byKind;
        int n = 0;
        for (std::size_t i = 0; i < corpus.size(); ++i)
            if (reads(other[i], corpus[i].text) && !reads(mine.texts[i], corpus[i].text)) ++n, ++byKind[corpus[i].kind];
        std::string s = std::to_string(n);
        for (const auto& [kind, count] : byKind) s += (s.find('(') == std::string::npos ? " (" : ", ") + kind + " " + std::to_string(count);
        return s + (byKind.empty() ? "" : ")");
    };
    std::printf("  frames the 1.4 call reads and %s misses: %s\n", readers[0].name.c_str(), missed(b.texts, o).c_str());
    if (reference) std::printf("  frames the current release reads and %s misses: %s\n", readers[0].name.c_str(), missed(*reference, o).c_str());
    if (opt.misses)
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            const bool byOld = reads(b.texts[i], corpus[i].text), byCurrent = reference && reads((*reference)[i], corpus[i].text);
            if ((byOld || byCurrent) && !reads(o.texts[i], corpus[i].text))
                std::printf("    frame %3zu %dx%d (%s; read by %s): %s\n", i, corpus[i].image.width, corpus[i].image.height,
                            corpus[i].kind.c_str(), byOld && byCurrent ? "both" : byOld ? "1.4" : "the current release",
                            benchcorpus::describe(corpus[i]).c_str());
        }
    if (opt.kinds) {
        std::printf("  per kind: read %s / still / 1.4%s; median and max ms of ours and of 1.4\n", stills ? "(still)" : "live",
                    reference ? " / current release" : "");
        for (const auto& kind : kinds) {
            int total = 0, n[4] = {0, 0, 0, 0};
            std::vector<double> mine, old;
            for (std::size_t i = 0; i < corpus.size(); ++i) {
                if (corpus[i].kind != kind) continue;
                ++total;
                const auto& e = corpus[i].text;
                n[0] += reads(o.texts[i], e);
                n[1] += reads(results[stills ? 0 : 1].texts[i], e);
                n[2] += reads(b.texts[i], e);
                n[3] += reference && reads((*reference)[i], e);
            }
            // Times per kind: the frames of that kind, in corpus order within each reader's lists.
            auto kindTimes = [&](const Result& r, int plays) {
                std::vector<double> out;
                std::size_t code = 0, empty = 0;
                for (std::size_t i = 0; i < corpus.size(); ++i) {
                    const bool hasCode = !corpus[i].text.empty();
                    auto& at = hasCode ? code : empty;
                    const auto& list = hasCode ? r.msCode : r.msEmpty;
                    for (int p = 0; p < plays; ++p, ++at)
                        if (corpus[i].kind == kind && at < list.size()) out.push_back(list[at]);
                }
                return out;
            };
            const int plays = stills ? 1 : opt.clip;
            mine = kindTimes(o, plays), old = kindTimes(b, plays);
            std::printf("    %-16s %3d / %3d / %3d", kind.c_str(), n[0], n[1], n[2]);
            if (reference) std::printf(" / %3d", n[3]);
            std::printf("  of %3d   %6.2f %6.1f   %6.2f %6.1f\n", total, median(mine), maximum(mine), median(old), maximum(old));
        }
    }
    std::fflush(stdout);
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

template <typename Make>
void timed(const std::string& title, const std::vector<std::string>& kinds, const Options& opt, Make make) {
    const auto start = Clock::now();
    const auto corpus = make();
    runCorpus(title, corpus, kinds, opt, std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto text = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        auto next = [&] { return std::atoi(text().c_str()); };
        if (a == "--frames") opt.frames = std::max(5, next());
        else if (a == "--photos") opt.photos = std::max(5, next());
        else if (a == "--clip") opt.clip = std::max(1, next());
        else if (a == "--seed") opt.seed = static_cast<unsigned>(next());
        else if (a == "--sizes") {
            opt.sizes.clear();
            for (const auto& s : split(text())) opt.sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--corpus") opt.corpora = split(text());
        else if (a == "--kinds") opt.kinds = true;
        else if (a == "--misses") opt.misses = true;
        else if (a == "--variants") opt.variants = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--photos N] [--clip K] [--seed S] [--sizes 480,720,1080] "
                         "[--corpus camera,hard,photo] [--kinds] [--misses] [--variants]\n",
                         argv[0]);
            return 2;
        }
    }
    auto wants = [&](const char* c) { return std::find(opt.corpora.begin(), opt.corpora.end(), c) != opt.corpora.end(); };
    for (int rows : opt.sizes) {
        const int width = rows == 480 ? 640 : rows * 16 / 9;
        const std::string size = std::to_string(width) + "x" + std::to_string(rows);
        if (wants("camera")) {
            auto kinds = benchcorpus::corpusKinds();
            kinds.pop_back();  // "none"
            timed("camera frames " + size, kinds, opt, [&] { return benchcorpus::makeQrCorpus(width, rows, opt.frames, opt.seed); });
        }
        if (wants("hard"))
            timed("hard frames " + size, benchcorpus::hardKinds(), opt, [&] { return benchcorpus::makeHardCorpus(width, rows, opt.frames, opt.seed); });
    }
    if (wants("photo"))
        timed("photo-like pictures, 66-781 px", benchcorpus::photoKinds(), opt, [&] { return benchcorpus::makePhotoCorpus(opt.photos, opt.seed); });
    return 0;
}
