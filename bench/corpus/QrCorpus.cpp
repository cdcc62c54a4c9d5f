/*
 * Builds the basic corpus and holds what the corpora share: the texts of codes and the painter
 * that turns recipes into frames. Scenes are first drawn one after another from a single
 * generator, then painted by several threads. Painting uses a generator of its own per frame,
 * seeded from the scene, so neither the number of threads nor their timing affects the pictures.
 * describe sums up the scene that painting stored in a frame.
 */
#include "bench/corpus/QrCorpus.h"

#include "bench/corpus/Degradations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace benchcorpus {

using testsupport::QrPlacement;
using testsupport::QrScene;

// "none" must stay last: makeQrCorpus cycles through the entries before it and assigns it
// separately. codeScene matches the other names as literals.
const std::vector<std::string>& corpusKinds() {
    static const std::vector<std::string> kinds = {"small modules", "blur",       "noise",  "low contrast",
                                                   "turned 20-45",  "tilt",       "light on dark",
                                                   "mirrored",      "hard mix",   "none"};
    return kinds;
}

// What a taxi's code says: one-time codes, card serials and longer payment texts (more modules).
std::string codeText(std::mt19937& rng, int i) {
    std::uniform_int_distribution<int> digits(100000, 999999);
    // The index picks the form and the generator fills in the digits, so neighbouring indices give
    // texts of different length.
    switch (i % 3) {
    case 0: return std::string(1, 'T').append(std::to_string(digits(rng))).append("_1");
    case 1: return "CARD-" + std::to_string(digits(rng)) + std::to_string(digits(rng));
    default:
        // The remainder plus 1000 always has four digits: 123456 % 9000 + 1000 = 7456.
        return "PAY|" + std::to_string(digits(rng)) + "|TAXI-" + std::to_string(digits(rng) % 9000 + 1000) +
               "|HN-" + std::to_string(digits(rng)) + "_1";
    }
}

namespace {

// Draws moderate values for everything, then the branch for the kind pushes one property, or
// several for "hard mix", out of that range. Noise goes into scene.noise here, not into the
// recipe.
QrScene codeScene(std::mt19937& rng, int width, int height, const std::string& kind, const std::string& text) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto between = [&](double a, double b) { return a + (b - a) * unit(rng); };
    const double shorter = std::min(width, height), scale = shorter / 720.0;
    QrScene scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    scene.seed = static_cast<std::uint32_t>(rng());
    scene.blurRadius = between(0, 1) * scale;
    scene.noise = between(2, 6);
    scene.shading = between(0, 0.3);
    scene.lightDirectionDegrees = between(0, 360);

    QrPlacement code;
    code.text = text;
    const int modules = testsupport::qrModules(text);
    code.size = shorter * between(0.18, 0.5);
    code.rotationDegrees = between(0, 360);
    code.tilt = between(0, 0.15);
    code.tiltDirectionDegrees = between(0, 360);

    // Up to 45 degrees either side of a multiple of 90, and at least 20 away from it: -30 + 90
    // gives 60.
    auto turned = [&] { return between(20, 45) * (unit(rng) < 0.5 ? 1 : -1) + 90 * std::floor(between(0, 4)); };
    auto lowContrast = [&] {
        // Ink is set relative to paper, which fixes the contrast at 35 to 70 levels and keeps ink
        // at 50 or above. The light falls off more strongly as well.
        const double paper = between(120, 215);
        code.paper = paper;
        code.ink = paper - between(35, 70);
        scene.shading = between(0.3, 0.55);
    };
    if (kind == "small modules") {
        code.size = modules * between(3, 4.2);
    } else if (kind == "blur") {
        scene.blurRadius = between(1, 2.4) * scale;
    } else if (kind == "noise") {
        scene.noise = between(10, 18);
    } else if (kind == "low contrast") {
        lowContrast();
    } else if (kind == "turned 20-45") {
        code.rotationDegrees = turned();
    } else if (kind == "tilt") {
        code.tilt = between(0.25, 0.42);
    } else if (kind == "light on dark") {
        code.lightOnDark = true;
        code.ink = between(20, 50);  // the screen's dark ground
        code.paper = between(190, 240);
    } else if (kind == "mirrored") {
        code.mirrored = true;
    } else if (kind == "hard mix") {
        lowContrast();
        code.rotationDegrees = turned();
        scene.blurRadius = between(1, 2) * scale;
        // Shrinks the code to 70 % but not below 4 to 6 pixels a module: 29 modules at 4 pixels
        // need 116, so a size of 300 becomes 210, while 120 becomes 116.
        code.size = std::max(modules * between(4, 6), code.size * 0.7);
    }
    const double reach = code.size * 0.8;  // the code with its quiet zone stays in view
    code.centerX = reach + unit(rng) * (width - 2 * reach);
    code.centerY = reach + unit(rng) * (height - 2 * reach);
    scene.codes.push_back(code);
    return scene;
}

// Leaves scene.codes empty, which is how describe recognises such a frame. Noise, blur and shading
// reach well into the ranges of the harder code scenes.
QrScene emptyScene(std::mt19937& rng, int width, int height) {
    std::uniform_real_distribution<double> unit(0, 1);
    QrScene scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    scene.seed = static_cast<std::uint32_t>(rng());
    scene.blurRadius = unit(rng) * 2 * std::min(width, height) / 720.0;
    scene.noise = 2 + 12 * unit(rng);
    scene.shading = 0.5 * unit(rng);
    scene.lightDirectionDegrees = 360 * unit(rng);
    return scene;
}

}  // namespace

std::string describe(const CorpusFrame& frame) {
    const auto& scene = frame.scene;
    if (scene.codes.empty()) return "no code";
    const auto& c = scene.codes.front();
    // Folds the turn into 0 to 90, negative angles included: 100 gives 10, and -30 gives 60.
    const double turn = std::fmod(std::fmod(c.rotationDegrees, 90) + 90, 90);
    // snprintf cuts a longer line to fit and still terminates it. The noise shown is the scene's
    // own; noise or closures from a Recipe do not appear.
    char line[200];
    std::snprintf(line, sizeof line, "modules %.1f px, turned %.0f deg, tilt %.2f, blur %.1f px, noise %.0f, ink/paper %.0f/%.0f, shading %.2f%s%s",
                  c.size / testsupport::qrModules(c.text), turn, c.tilt, scene.blurRadius, scene.noise, c.ink, c.paper, scene.shading,
                  c.lightOnDark ? ", light on dark" : "", c.mirrored ? ", mirrored" : "");
    return line;
}

void paintFrames(std::vector<CorpusFrame>& frames, const std::vector<Recipe>& recipes) {
    // Shared by the painters: each increment hands out one index, so no two threads write the same
    // frame and no lock is needed. The vectors must not be resized meanwhile.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> painters;
    // hardware_concurrency may return 0 when the count is unknown; the lower limit still starts
    // one painter.
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 6u); ++t)
        painters.emplace_back([&] {
            for (std::size_t i; (i = next++) < frames.size() && i < recipes.size();) {
                const Recipe& r = recipes[i];
                std::mt19937 rng(r.scene.seed * 2654435761u + 1);
                // The recipes are const, so the background is attached to a copy.
                auto scene = r.scene;
                // The order matters: background, rendering, the recipe's closure, then its noise.
                // Closures run on several threads at once and must not share anything they modify.
                if (r.background) scene.background = r.background(rng);
                frames[i].image = renderQrScene(scene);
                if (r.after) r.after(frames[i].image, rng);
                addNoise(frames[i].image, r.noise, rng);
                // Dropped before the scene is stored, or each frame would keep a second picture's
                // worth of bytes.
                scene.background.clear();
                frames[i].scene = std::move(scene);
            }
        });
    // The threads use next, frames and recipes by reference, so all must finish before this
    // function returns.
    for (auto& p : painters) p.join();
}

std::vector<CorpusFrame> makeQrCorpus(int width, int height, int count, std::uint32_t seed) {
    std::mt19937 rng(seed ^ static_cast<std::uint32_t>(width * 7919 + height));
    const auto& kinds = corpusKinds();
    const int codeKinds = static_cast<int>(kinds.size()) - 1;
    // The scenes are drawn in order from one generator; painting them is shared out to threads.
    std::vector<CorpusFrame> frames(static_cast<std::size_t>(count));
    std::vector<QrScene> scenes;
    // Counts frames with a code only, so an empty one skips no kind: frame 3 takes the fourth
    // kind, frame 4 is empty and frame 5 takes the fifth.
    int withCode = 0;
    for (auto& f : frames) {
        // Every fifth frame is empty; the others cycle through the degradations.
        if (scenes.size() % 5 == 4) {
            f.kind = "none";
            scenes.push_back(emptyScene(rng, width, height));
        } else {
            f.kind = kinds[static_cast<std::size_t>(withCode % codeKinds)];
            f.text = codeText(rng, withCode);
            scenes.push_back(codeScene(rng, width, height, f.kind, f.text));
            ++withCode;
        }
    }
    std::vector<Recipe> recipes;
    // No background, no closure and noise 0, since the renderer receives the noise inside the
    // scene and addNoise returns at once.
    for (auto& scene : scenes) recipes.push_back({std::move(scene), {}, {}, 0});
    paintFrames(frames, recipes);
    return frames;
}

}  // namespace benchcorpus
