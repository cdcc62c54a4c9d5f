/*
 * Draws the recipes for two corpora and hands them to paintFrames. One generator per corpus,
 * wrapped in Draw, supplies sizes, angles, texts and strengths in frame order, so one more or one
 * fewer draw changes the frames after it. A recipe holds the scene to render and, where needed, a
 * background painter and a step to run on the rendered picture. Those closures capture their
 * numbers by value, because they run later on painting threads. The expected texts go straight
 * into the CorpusFrame while the recipe is built.
 */
#include "bench/corpus/HardCorpus.h"

#include <algorithm>
#include <cmath>

#include "bench/corpus/Degradations.h"

namespace benchcorpus {

using testsupport::GrayImage;
using testsupport::QrPlacement;
using testsupport::QrScene;

// hardRecipe compares these names as literals, so a renamed entry must change there too; a name it
// does not know yields a code with the mild base draws. The scenes without a code must stay at the
// end, where makeHardCorpus looks for them.
const std::vector<std::string>& hardKinds() {
    static const std::vector<std::string> kinds = {
        "light on dark", "mirrored",   "tilted",    "dense L",    "dense H",      "2-3 px modules", "motion blur",
        "jpeg",          "glare",      "occlusion", "two codes",  "busy texture", "very dark",      "very bright",
        "empty texture", "decoys",     "colour bars"};
    return kinds;
}

// "plain" has no branch of its own in photoRecipe and gets just the base draws.
const std::vector<std::string>& photoKinds() {
    static const std::vector<std::string> kinds = {"plain", "small picture", "perspective", "uneven light", "glare", "blurred"};
    return kinds;
}

namespace {

// Must match the number of codeless names at the end of the list: 17 names less 3 leaves 14 kinds
// with a code.
constexpr int kEmptyKinds = 3;  // the last of hardKinds()

// Holds a reference, so the generator must outlive it. Drawing from draw.rng directly, as codeText
// does, advances the same sequence.
struct Draw {
    std::mt19937& rng;
    std::uniform_real_distribution<double> unit{0, 1};
    double operator()(double a, double b) { return a + (b - a) * unit(rng); }
    bool chance(double p) { return unit(rng) < p; }
};

// A long payment text in byte mode, for a code of version 10 to 25 at the given level.
std::string denseText(Draw& draw, char level) {
    // Byte capacities of versions 10 and 25.
    const double low = level == 'H' ? 119 : 271, high = level == 'H' ? 535 : 1273;
    // Starting at 0.9 of version 10's capacity still exceeds version 9's: about 107 bytes against
    // 98 at level H, 243 against 230 at L. Any level but 'H' is treated as L.
    const auto length = static_cast<std::size_t>(draw(low * 0.9, high));
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789|-_.:/";
    // sizeof counts the closing null, so the 68 characters give 69; drawing below 69 - 1.001 =
    // 67.999 yields indices 0 to 67 and never the null.
    std::string text = "PAY|";
    while (text.size() < length) text += kAlphabet[static_cast<std::size_t>(draw(0, sizeof kAlphabet - 1.001))];
    return text;
}

// The code with its quiet zone inside the picture (centred when it cannot be).
void placeInside(QrPlacement& code, Draw& draw, double left, double top, double right, double bottom) {
    // Half the diagonal of a square is 0.71 of its side, so 0.8 keeps the code inside at any turn
    // with some margin. Without room along an axis no draw is made for it.
    const double reach = code.size * 0.8;
    code.centerX = right - left > 2 * reach ? draw(left + reach, right - reach) : (left + right) / 2;
    code.centerY = bottom - top > 2 * reach ? draw(top + reach, bottom - reach) : (top + bottom) / 2;
}

// Lays down mild random values first, then lets the branch for the kind overwrite what makes it
// hard. Kinds without a code return early and leave the frame's text untouched. kind may refer to
// frame.kind, so that field must not be changed here.
Recipe hardRecipe(Draw& draw, int width, int height, const std::string& kind, int index, CorpusFrame& frame) {
    const double shorter = std::min(width, height), scale = shorter / 720.0;
    Recipe r;
    QrScene& scene = r.scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    // paintFrames also derives the frame's own generator from this seed, which feeds the
    // background and the closures.
    scene.seed = static_cast<std::uint32_t>(draw.rng());
    scene.blurRadius = draw(0, 0.8) * scale;
    scene.shading = draw(0, 0.3);
    scene.lightDirectionDegrees = draw(0, 360);
    r.noise = draw(2, 5);
    if (kind == "empty texture") {
        r.background = [width, height](std::mt19937& g) { return busyTexture(width, height, g); };
        return r;
    }
    if (kind == "decoys") {
        r.background = [width, height](std::mt19937& g) { return decoys(width, height, g); };
        return r;
    }
    if (kind == "colour bars") {
        // Replaces the shading drawn above, so the test pattern keeps its flat levels.
        scene.shading = 0;
        r.background = [width, height](std::mt19937& g) { return colourBars(width, height, g); };
        return r;
    }

    QrPlacement code;
    code.text = codeText(draw.rng, index);
    code.size = shorter * draw(0.22, 0.5);
    code.rotationDegrees = draw(0, 360);
    code.tilt = draw(0, 0.12);
    code.tiltDirectionDegrees = draw(0, 360);
    code.ink = draw(20, 60);
    code.paper = draw(190, 240);
    if (kind == "light on dark") {
        code.lightOnDark = true;
        code.ink = draw(15, 50);
        code.paper = draw(180, 240);
    } else if (kind == "mirrored") {
        code.mirrored = true;
    } else if (kind == "tilted") {
        code.tilt = draw(0.3, 0.45);
    } else if (kind == "dense L" || kind == "dense H") {
        // The last letter of the kind's name is the level itself, 'L' or 'H'.
        code.errorCorrection = kind.back();
        code.text = denseText(draw, code.errorCorrection);
        code.size = shorter * draw(0.5, 0.7);
        code.tilt = draw(0, 0.08);
    } else if (kind == "2-3 px modules") {
        // The size follows from the module count, not from the picture: 25 modules at 2.4 pixels
        // make 60 pixels at any resolution.
        code.size = testsupport::qrModules(code.text) * draw(2, 3);
        scene.blurRadius = draw(0, 0.5);
    } else if (kind == "motion blur") {
        code.size = shorter * draw(0.35, 0.6);
        const double length = draw(4, 10) * scale, angle = draw(0, 180);
        r.after = [length, angle](GrayImage& g, std::mt19937&) { motionBlur(g, length, angle); };
    } else if (kind == "jpeg") {
        // paintFrames adds r.noise after the closure has run. The value is therefore moved into
        // the closure and zeroed, or noise would be laid over the finished JPEG blocks.
        const double noise = r.noise;
        const int quality = static_cast<int>(draw(15, 40));
        r.noise = 0;  // the sensor's noise goes in before the coder
        r.after = [noise, quality](GrayImage& g, std::mt19937& rng) {
            addNoise(g, noise, rng);
            jpegArtefacts(g, quality);
        };
    } else if (kind == "occlusion") {
        // The covered modules have to be recovered from redundancy, so the two strongest levels
        // are used.
        code.errorCorrection = draw.chance(0.5) ? 'H' : 'Q';
        code.size = shorter * draw(0.35, 0.55);
    } else if (kind == "two codes") {
        // At most 0.6 of half the width needs 2 * 0.8 * 0.6 = 0.96 of it, so each half has room
        // for its code.
        code.size = std::min(width / 2.0, shorter) * draw(0.4, 0.6);
    } else if (kind == "busy texture") {
        r.background = [width, height](std::mt19937& g) { return busyTexture(width, height, g); };
    } else if (kind == "very dark") {
        // A gain of 0.1 squeezes ink 20 and paper 240 to 2 and 24. The noise is added after that
        // and is not scaled down with them.
        const double gain = draw(0.08, 0.18);
        r.noise = draw(1.5, 3);
        r.after = [gain](GrayImage& g, std::mt19937&) { expose(g, gain, 0); };
    } else if (kind == "very bright") {
        const double gain = draw(0.15, 0.3);
        // This offset keeps white at 255 and lifts the rest: with gain 0.2, black becomes 204.
        r.after = [gain](GrayImage& g, std::mt19937&) { expose(g, gain, 255 * (1 - gain)); };
    }
    if (kind == "two codes") {
        placeInside(code, draw, 0, 0, width / 2.0, height);
        // The copy shares size, tilt and colours; text, turn and place are drawn anew, the place
        // in the right half.
        QrPlacement second = code;
        second.text = codeText(draw.rng, index + 1);
        second.rotationDegrees = draw(0, 360);
        placeInside(second, draw, width / 2.0, 0, width, height);
        scene.codes.push_back(second);
        frame.otherTexts.push_back(second.text);
    } else {
        placeInside(code, draw, 0, 0, width, height);
    }
    // Glare and fingertip are set up only now because they are positioned relative to the code's
    // final centre.
    if (kind == "glare") {
        const double x = code.centerX + draw(-0.3, 0.3) * code.size, y = code.centerY + draw(-0.3, 0.3) * code.size;
        const double radius = draw(0.2, 0.4) * code.size, strength = draw(0.6, 0.85);
        r.after = [x, y, radius, strength](GrayImage& g, std::mt19937&) { glare(g, x, y, radius, strength); };
    } else if (kind == "occlusion") {
        // A fingertip over an edge of the code, away from its three finder patterns.
        const double turn = code.rotationDegrees * 3.14159265358979 / 180;
        // The offset is in the code's own axes, with its lower edge at 0.5 of the size, and is
        // then turned with the code: at 90 degrees (u, v) becomes (-v, u), so the finger lies to
        // the left in the picture.
        const double u = draw(-0.1, 0.25) * code.size, v = 0.45 * code.size;  // below the centre, before turning
        const double x = code.centerX + u * std::cos(turn) - v * std::sin(turn), y = code.centerY + u * std::sin(turn) + v * std::cos(turn);
        const double rx = draw(0.1, 0.14) * code.size, ry = draw(0.25, 0.35) * code.size, level = draw(140, 200);
        const double angle = code.rotationDegrees + draw(-20, 20);
        r.after = [=](GrayImage& g, std::mt19937&) { occlude(g, x, y, rx, ry, angle, level); };
    }
    // Put in front of a second code already in the list, so codes.front(), which describe reads,
    // matches frame.text.
    scene.codes.insert(scene.codes.begin(), code);
    frame.text = code.text;
    return r;
}

Recipe photoRecipe(Draw& draw, const std::string& kind, int index, CorpusFrame& frame) {
    // Picture sizes spread evenly on a log scale, as a gallery's are.
    const bool small = kind == "small picture";
    // Equal ratios are equally likely: half the widths fall below the geometric mean of 120 and
    // 781, about 306.
    const double side = small ? draw(66, 160) : std::exp(draw(std::log(120.0), std::log(781.0)));
    const int width = static_cast<int>(side);
    // The limits hold whatever the ratio: a width of 70 times 0.75 would be 52 and is raised to
    // 66.
    const int height = std::clamp(static_cast<int>(side * draw(0.75, 1.33)), 66, 781);
    const double shorter = std::min(width, height);
    Recipe r;
    QrScene& scene = r.scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = draw.chance(0.5);
    scene.seed = static_cast<std::uint32_t>(draw.rng());
    // Blur grows with the picture: at most 0.5 when the shorter side is 250.
    scene.blurRadius = draw(0, 1) * shorter / 500;
    scene.shading = draw(0, 0.35);
    scene.lightDirectionDegrees = draw(0, 360);
    QrPlacement code;
    code.text = codeText(draw.rng, index);
    code.size = shorter * draw(0.5, 0.8);
    code.rotationDegrees = draw.chance(0.75) ? draw(-12, 12) : draw(0, 360);
    code.tilt = draw(0, 0.2);
    code.tiltDirectionDegrees = draw(0, 360);
    code.ink = draw(25, 70);
    code.paper = draw(170, 235);
    if (kind == "perspective") code.tilt = draw(0.3, 0.45);
    else if (kind == "uneven light") scene.shading = draw(0.4, 0.65);
    else if (kind == "blurred") scene.blurRadius = draw(1, 2) * std::max(1.0, shorter / 400);
    // Codes larger than 0.625 of the shorter side need more than all of it with their margin and
    // are centred along that axis.
    placeInside(code, draw, 0, 0, width, height);
    const double noise = draw(1, 4);
    const int quality = static_cast<int>(draw(55, 92));
    const bool glaring = kind == "glare";
    // Drawn for all kinds but used for one, so these draws do not depend on the kind.
    const double gx = code.centerX + draw(-0.3, 0.3) * code.size, gy = code.centerY + draw(-0.3, 0.3) * code.size;
    const double gr = draw(0.2, 0.4) * code.size, gs = draw(0.5, 0.8);
    // The order follows a camera: light first, then sensor noise, then the coder, which quantises
    // both.
    r.after = [=](GrayImage& g, std::mt19937& rng) {
        if (glaring) glare(g, gx, gy, gr, gs);
        addNoise(g, noise, rng);
        jpegArtefacts(g, quality);  // every gallery picture is a JPEG
    };
    scene.codes.push_back(code);
    frame.text = code.text;
    frame.still = true;
    return r;
}

}  // namespace

std::vector<CorpusFrame> makeHardCorpus(int width, int height, int count, std::uint32_t seed) {
    // Mixing in the size gives different resolutions different frames for the same seed.
    std::mt19937 rng(seed ^ static_cast<std::uint32_t>(width * 104729 + height * 31));
    Draw draw{rng};
    const auto& kinds = hardKinds();
    const int codeKinds = static_cast<int>(kinds.size()) - kEmptyKinds;
    std::vector<CorpusFrame> frames(static_cast<std::size_t>(count));
    std::vector<Recipe> recipes;
    int withCode = 0, without = 0;
    for (auto& f : frames) {
        // Every fifth frame is empty; the others cycle through the difficulties.
        const bool empty = recipes.size() % 5 == 4;
        // Separate counters let each group cycle without gaps: frames 4, 9 and 14 take the three
        // codeless kinds, and the first 17 frames show each kind once.
        f.kind = empty ? kinds[static_cast<std::size_t>(codeKinds + without++ % kEmptyKinds)]
                       : kinds[static_cast<std::size_t>(withCode++ % codeKinds)];
        // withCode has already been advanced for this frame, so the first code gets index 1.
        recipes.push_back(hardRecipe(draw, width, height, f.kind, withCode, f));
    }
    // Recipes and frames are matched by position, so exactly one recipe must have been added per
    // frame.
    paintFrames(frames, recipes);
    return frames;
}

std::vector<CorpusFrame> makePhotoCorpus(int count, std::uint32_t seed) {
    std::mt19937 rng(seed ^ 0x9e3779b9u);
    Draw draw{rng};
    const auto& kinds = photoKinds();
    std::vector<CorpusFrame> frames(static_cast<std::size_t>(count));
    std::vector<Recipe> recipes;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Set before the recipe is drawn, as photoRecipe chooses its branch by it.
        frames[i].kind = kinds[i % kinds.size()];
        recipes.push_back(photoRecipe(draw, frames[i].kind, static_cast<int>(i), frames[i]));
    }
    paintFrames(frames, recipes);
    return frames;
}

}  // namespace benchcorpus
