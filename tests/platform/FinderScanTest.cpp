#include "platform/capture/FinderScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/QrFrames.h"

using platform::capture::codeRegions;
using platform::capture::findFinderCandidates;
using platform::capture::GreyPicture;
using platform::capture::noiseLevel;
using testsupport::GrayImage;
using testsupport::QrPlacement;
using testsupport::QrScene;

namespace {

GreyPicture view(const GrayImage& g) { return {g.pixels.data(), g.width, g.height, g.width}; }

GrayImage inverted(GrayImage g) {
    for (auto& v : g.pixels) v = static_cast<std::uint8_t>(255 - v);
    return g;
}

// One code of `modules`-pixel modules, turned, in a cluttered picture.
GrayImage codePicture(double moduleSize, double rotation, double noise, double blur = 0) {
    QrScene scene;
    scene.width = 640;
    scene.height = 360;
    scene.clutter = true;
    scene.noise = noise;
    scene.blurRadius = blur;
    const std::string text = "T482113_1";
    scene.codes = {QrPlacement{text, 300, 170, moduleSize * testsupport::qrModules(text), rotation}};
    return renderQrScene(scene);
}

}  // namespace

TEST(FinderScan, AllThreePatternsOfACodeMakeOneRegionAroundIt) {
    // Large and small modules, upright and turned, dark on light and light on dark.
    // Patterns of small modules, a little blurred, are crossed by a row or two at the scan's step.
    struct Case {
        double moduleSize, rotation, blur;
    };
    for (const auto& c : {Case{6, 0, 0}, Case{6, 33, 1}, Case{3, 0, 0}, Case{1.7, 25, 0}, Case{1.5, 40, 0}, Case{1.7, 40, 0.4}})
        for (const bool lightOnDark : {false, true}) {
            auto picture = codePicture(c.moduleSize, c.rotation, 3, c.blur);
            if (lightOnDark) picture = inverted(picture);
            const auto regions = codeRegions(findFinderCandidates(view(picture)), picture.width, picture.height);
            ASSERT_FALSE(regions.empty()) << "modules " << c.moduleSize << " turned " << c.rotation << " light on dark " << lightOnDark;
            const auto& r = regions.front();
            EXPECT_GE(r.patterns, 3);  // and now and then a part of the data that looks like one
            EXPECT_EQ(r.lightOnDark, lightOnDark);
            EXPECT_NEAR(r.moduleSize, c.moduleSize, 0.35 * c.moduleSize);
            EXPECT_TRUE(r.left < 300 && r.right > 300 && r.top < 170 && r.bottom > 170) << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        }
}

TEST(FinderScan, PackedLuminanceIsReadInPlace) {
    // Every other byte, as the luminance of a YUYV frame: the same patterns as the grey picture.
    const auto picture = codePicture(3, 20, 3);
    std::vector<std::uint8_t> packed;
    for (const auto v : picture.pixels) packed.insert(packed.end(), {v, 128});
    const auto grey = findFinderCandidates(view(picture));
    const auto yuyv = findFinderCandidates({packed.data(), picture.width, picture.height, 2 * picture.width, 2});
    ASSERT_GE(grey.size(), 3u);
    ASSERT_EQ(yuyv.size(), grey.size());
    for (std::size_t i = 0; i < grey.size(); ++i) {
        EXPECT_EQ(yuyv[i].x, grey[i].x);
        EXPECT_EQ(yuyv[i].y, grey[i].y);
        EXPECT_EQ(yuyv[i].hits, grey[i].hits);
    }
}

TEST(FinderScan, ScenesWithoutACodeGiveNoRegion) {
    // Clutter of every kind, from clean to very noisy.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        QrScene scene;
        scene.width = 640;
        scene.height = 360;
        scene.clutter = true;
        scene.seed = seed;
        scene.noise = 2.0 * seed;
        scene.blurRadius = seed % 3;
        const auto picture = renderQrScene(scene);
        EXPECT_TRUE(codeRegions(findFinderCandidates(view(picture)), picture.width, picture.height).empty()) << "seed " << seed;
    }
}

TEST(FinderScan, NoiseLevelIsThatOfTheFlatAreas) {
    std::mt19937 rng(7);
    for (const double sigma : {0.0, 3.0, 8.0, 15.0}) {
        GrayImage g{320, 200, {}};
        std::normal_distribution<double> noise(0, sigma);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const double base = x < g.width / 2 ? 90 : 170;  // one edge, as in a real picture
                g.pixels.push_back(static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0.0, 255.0)));
            }
        EXPECT_NEAR(noiseLevel(view(g)), sigma, 0.2 * sigma + 1.1) << "sigma " << sigma;
    }
}
