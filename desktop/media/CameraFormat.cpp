/*
 * Picks a camera mode by comparing ranks made of rows, encoding and frame rate, in that order.
 */
#include "desktop/media/CameraFormat.h"

#include <algorithm>
#include <tuple>

namespace desktop {

namespace {
constexpr double kFastEnough = 15;
constexpr int kEnoughRows = 720;
}  // namespace

int chooseCameraMode(const std::vector<CameraMode>& modes) {
    const bool anyFast = std::any_of(modes.begin(), modes.end(), [](const CameraMode& m) { return m.maxFrameRate >= kFastEnough; });
    int best = -1;
    // The shorter side counts as rows, so a portrait mode ranks like a landscape one. 1080 rows
    // score 720 - 360 = 360 and lose to 480. The encoding is negated because its cheapest value is
    // the lowest.
    auto rank = [&](const CameraMode& m) {
        const int rows = std::min(m.width, m.height);
        // Up to 720 rows more is better; past it, fewer is better (closest to 720 first).
        const int rowsScore = rows <= kEnoughRows ? rows : kEnoughRows - (rows - kEnoughRows);
        return std::make_tuple(rowsScore, -static_cast<int>(m.encoding), m.maxFrameRate);
    };
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if ((anyFast && m.maxFrameRate < kFastEnough) || m.width <= 0 || m.height <= 0) continue;
        // Strictly greater, so the first of equal modes is kept.
        if (best < 0 || rank(m) > rank(modes[static_cast<std::size_t>(best)])) best = static_cast<int>(i);
    }
    return best;
}

}  // namespace desktop
