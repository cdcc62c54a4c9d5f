/*
 * Renders a numbered series of grey pictures in which a code enters from the left, and sets the
 * environment variables through which the test camera plugin finds them. The frame in which the
 * code is first whole comes from the same position formula as the drawing, so the two stay in
 * step. Call writeClip before anything starts the media framework, and so before testCameraListed.
 */
#include "tests/livecamera/TestClip.h"

#include <cstdio>
#include <cstdlib>

#include "desktop/MediaBackend.h"
#include "tests/support/QrFrames.h"

namespace livecamera {

namespace {

double codeSize(const ClipSpec& clip) { return 0.45 * clip.height; }

// Where the code's centre is in frame n: from just outside the left edge to the middle.
double centreX(const ClipSpec& clip, int n) {
    // At 640x480 the code is 216 wide and starts centred at -129.6, with its right edge at -21.6.
    // Frame 15 puts the centre at 95.2, halfway to 320.
    const double from = -0.6 * codeSize(clip), to = clip.width / 2.0;
    return n >= kSlideFrames ? to : from + (to - from) * n / kSlideFrames;
}

}  // namespace

void writeClip(const std::filesystem::path& root, const ClipSpec& clip) {
    const auto folder = root / (std::to_string(clip.width) + "x" + std::to_string(clip.height));
    std::filesystem::create_directories(folder);
    for (int n = 0; n < kClipFrames; ++n) {
        testsupport::QrScene scene;
        scene.width = clip.width, scene.height = clip.height;
        scene.clutter = true;
        scene.noise = 3;
        scene.shading = 0.2;
        scene.seed = 7;  // the same background in every frame, fresh noise
        testsupport::QrPlacement code{clip.text, centreX(clip, n), clip.height / 2.0, codeSize(clip), 8};
        code.lightOnDark = clip.look == Look::Inverted;
        if (code.lightOnDark) code.ink = 30, code.paper = 215;
        code.mirrored = clip.look == Look::Mirrored;
        scene.codes = {code};
        auto picture = testsupport::renderQrScene(scene);
        char name[32];
        // Padded with zeros because the plugin sorts the names as text: unpadded, 10 would play
        // before 2.
        std::snprintf(name, sizeof name, "%05d.pgm", n);
        testsupport::writePgm(folder / name, picture);
    }
    setenv("FAREPAY_TEST_CAMERA_CLIP", root.c_str(), 1);
#ifdef FAREPAY_TEST_CAMERA_PLUGIN_DIR
    // GStreamer reads these when Qt Multimedia first starts it, after this.
    setenv("GST_PLUGIN_PATH", FAREPAY_TEST_CAMERA_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", FAREPAY_TEST_CAMERA_REGISTRY, 1);
    setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
#endif
}

int firstWholeFrame(const ClipSpec& clip) {
    const int modules = testsupport::qrModules(clip.text);
    // With 21 modules at 640x480, reach is 108 * 29 / 21, about 149.1, so frame 19 is the first to
    // qualify.
    const double reach = codeSize(clip) / 2 * (modules + 8.0) / modules;  // half the code and its quiet zone
    for (int n = 0; n < kClipFrames; ++n)
        if (centreX(clip, n) - reach >= 0) return n;
    // One past the last index: no frame qualifies.
    return kClipFrames;
}

bool testCameraListed(std::string& why) {
#ifndef FAREPAY_TEST_CAMERA_PLUGIN_DIR
    why = "the test camera was not built: GStreamer's development files are missing";
    return false;
#else
    auto* media = desktop::mediaBackend();
    if (!media) {
        why = "the media module cannot be loaded";
        return false;
    }
    if (!media->hasCamera()) {
        why = "GStreamer lists no camera: Qt Multimedia's GStreamer backend did not find the test camera";
        return false;
    }
    return true;
#endif
}

}  // namespace livecamera
