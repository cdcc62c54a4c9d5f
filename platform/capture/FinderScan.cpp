#include "platform/capture/FinderScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace platform::capture {

namespace {

constexpr std::size_t kMaxCandidates = 256;  // a noisy scene cannot make merging unbounded
// Patterns whose modules are smaller than this (pixels) are too small for a diagonal check.
constexpr double kSmallModule = 2.5;

// Runs outer, ring, centre, ring, outer in the proportions 1:1:3:1:1, within the tolerance.
bool fitsPattern(const int runs[5], double tolerance, double& moduleSize) {
    const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    if (total < 7) return false;
    // The centre alone is most often far from its three sevenths: rejected without division.
    if (std::abs(7 * runs[2] - 3 * total) > tolerance * 1.5 * total) return false;
    const double m = total / 7.0;
    for (int i : {0, 1, 3, 4})
        if (std::abs(runs[i] - m) > tolerance * m) return false;
    if (std::abs(runs[2] - 3 * m) > tolerance * 1.5 * m) return false;
    moduleSize = m;
    return true;
}

// A colour that changes only when a pixel is clearly past the threshold: noise in flat areas
// does not cut runs.
struct Hysteresis {
    int threshold;
    int contrast;
    bool dark;
    bool next(int v) {  // true when the colour changed
        if (dark ? v > threshold + contrast : v < threshold - contrast) {
            dark = !dark;
            return true;
        }
        return false;
    }
};

// Stride: bytes from one pixel to the next (2 for the luminance of packed YUV).
template <int Stride>
class Scanner {
public:
    Scanner(const GreyPicture& p, const FinderScanOptions& o)
        : p_(p), o_(o), reach_(std::max(1, p.width / 400)) {}

    std::vector<FinderCandidate> run() {
        const int segments = (p_.width + kSegment - 1) / kSegment;
        for (int y = o_.rowStep / 2; y < p_.height; y += o_.rowStep) scanRow(y, 0, segments);
        if (o_.rowStep > 1) rescanAroundSmall();
        return std::move(found_);
    }

private:
    const std::uint8_t* row(int y) const { return p_.data + static_cast<std::ptrdiff_t>(y) * p_.rowStride; }
    int at(int x, int y) const { return row(y)[x * Stride]; }

    // A small pattern's centre is crossed by a row or two at the coarse step, too few to tell it
    // from noise: around each small candidate, the rows in between are read as well (where the
    // code's other corners are too). Few candidates are small, so this costs little.
    void rescanAroundSmall() {
        struct Window {
            int top, bottom, first, last;  // rows, segments; last excluded
        };
        std::vector<Window> windows;
        const int segments = (p_.width + kSegment - 1) / kSegment;
        for (const auto& c : found_) {
            // (As in choosing regions: a pattern that a diagonal can resolve must show on one.)
            if (c.moduleSize >= o_.rescanBelow || (c.moduleSize >= kSmallModule && !c.diagonal)) continue;
            const double reach = 25 * c.moduleSize;
            windows.push_back({std::max(0, static_cast<int>(c.y - reach)), std::min(p_.height, static_cast<int>(c.y + reach) + 1),
                               std::max(0, static_cast<int>(c.x - reach) / kSegment),
                               std::min(segments, static_cast<int>(c.x + reach) / kSegment + 1)});
        }
        if (windows.empty()) return;
        std::vector<std::pair<int, int>> spans;
        for (int y = 0; y < p_.height; ++y) {
            if (y % o_.rowStep == o_.rowStep / 2) continue;  // read already
            spans.clear();
            for (const auto& w : windows)
                if (y >= w.top && y < w.bottom) spans.emplace_back(w.first, w.last);
            std::sort(spans.begin(), spans.end());
            for (std::size_t i = 0; i < spans.size();) {
                auto [first, last] = spans[i];
                for (++i; i < spans.size() && spans[i].first <= last; ++i) last = std::max(last, spans[i].second);
                scanRow(y, first, last);
            }
        }
    }

    // Segments [first, last) of row y.
    void scanRow(int y, int first, int last) {
        const std::uint8_t* r = row(y);
        const int w = p_.width, segments = (w + kSegment - 1) / kSegment;
        // The threshold is the mean of the few 16-pixel segments around the pixel's own: the
        // sums vectorise, and the pixel loop only compares.
        means_.resize(static_cast<std::size_t>(segments));
        const int sumFirst = std::max(0, first - reach_), sumLast = std::min(segments, last + reach_);
        for (int s = sumFirst; s < sumLast; ++s) {
            const int from = s * kSegment, to = std::min(w, from + kSegment);
            int sum = 0;
            for (int x = from; x < to; ++x) sum += r[x * Stride];
            means_[static_cast<std::size_t>(s)] = to - from == kSegment ? sum / kSegment : sum / (to - from);
        }
        bounds_.resize(static_cast<std::size_t>(2 * segments));
        // A sliding sum over the segments around; a division only where it is cut by an edge.
        const int full = 2 * reach_ + 1, reciprocal = (1 << 16) / full + 1;
        int sum = 0;
        for (int k = std::max(0, first - reach_); k < std::min(segments, first + reach_); ++k) sum += means_[static_cast<std::size_t>(k)];
        for (int s = first; s < last; ++s) {
            if (s + reach_ < segments) sum += means_[static_cast<std::size_t>(s + reach_)];
            const int n = std::min(segments - 1, s + reach_) - std::max(0, s - reach_) + 1;
            const int mean = n == full ? (sum * reciprocal) >> 16 : sum / n;
            bounds_[static_cast<std::size_t>(2 * s)] = mean - o_.minContrast;      // below: dark
            bounds_[static_cast<std::size_t>(2 * s + 1)] = mean + o_.minContrast;  // above: light
            if (s - reach_ >= 0) sum -= means_[static_cast<std::size_t>(s - reach_)];
        }
        bool dark = r[first * kSegment * Stride] < bounds_[static_cast<std::size_t>(2 * first)];
        int runs[5] = {0, 0, 0, 0, 0};
        int complete = 0, length = 0;
        for (int s = first; s < last; ++s) {
            const int from = s * kSegment, n = std::min(w, from + kSegment) - from;
            const int below = bounds_[static_cast<std::size_t>(2 * s)], above = bounds_[static_cast<std::size_t>(2 * s + 1)];
            // The segment's pixels past either bound as two bit masks (the loop vectorises), and
            // the colour changes found from them a bit at a time: most segments have none.
            std::uint32_t light = 0, darkMask = 0;
            const std::uint8_t* px = r + static_cast<std::ptrdiff_t>(from) * Stride;
            if (n == kSegment) {
                // Bounds clamped to a byte's range, so that the comparisons stay in bytes.
                const std::uint8_t hi = static_cast<std::uint8_t>(std::clamp(above, 0, 255));
                const std::uint8_t lo = static_cast<std::uint8_t>(std::clamp(below, 0, 255));
                std::uint8_t l[kSegment], d[kSegment];
                for (int i = 0; i < kSegment; ++i) {
                    l[i] = px[i * Stride] > hi ? 1 : 0;
                    d[i] = px[i * Stride] < lo ? 1 : 0;
                }
                for (int i = 0; i < kSegment; ++i) light |= static_cast<std::uint32_t>(l[i]) << i, darkMask |= static_cast<std::uint32_t>(d[i]) << i;
            } else {
                for (int i = 0; i < n; ++i) {
                    const int v = px[i * Stride];
                    light |= static_cast<std::uint32_t>(v > above) << i;
                    darkMask |= static_cast<std::uint32_t>(v < below) << i;
                }
            }
            for (int at = 0;;) {
                const std::uint32_t next = (dark ? light : darkMask) >> at;
                if (next == 0) {
                    length += n - at;
                    break;
                }
                const int k = at + std::countr_zero(next);
                length += k - at;
                dark = !dark;
                std::copy(runs + 1, runs + 5, runs);
                runs[4] = length;
                length = 1;  // pixel k starts the next run
                // The run just ended has the colour of the pattern's centre (same parity).
                if (++complete >= 5) tryPattern(runs, from + k, y, !dark, (below + above) / 2);
                if ((at = k + 1) >= n) break;
            }
        }
    }

    void tryPattern(const int runs[5], int endX, int y, bool centreDark, int threshold) {
        double m = 0;
        if (!fitsPattern(runs, o_.tolerance, m) || (o_.maxModule > 0 && m > o_.maxModule)) return;
        const int centreX = endX - runs[4] - runs[3] - (runs[2] + 1) / 2;
        const int horizontal = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
        double centreY = 0, mv = 0;
        if (!crossCheckColumn(centreX, y, centreDark, threshold, horizontal, centreY, mv)) return;
        const int cy = static_cast<int>(std::lround(centreY));
        const bool diagonal = crossCheckDiagonal(centreX, cy, centreDark, threshold, horizontal, 1) ||
                              crossCheckDiagonal(centreX, cy, centreDark, threshold, horizontal, -1);
        add({static_cast<double>(centreX), centreY, (m + mv) / 2, !centreDark, 1, diagonal});
    }

    // The runs of the pattern along a line through (x, y) in the direction (dx, dy), outer ring
    // to outer ring; false when the line leaves the picture or a run is longer than any of a
    // pattern that wide (most lines through a false match end there, after a few pixels).
    bool runsAlong(int x, int y, int dx, int dy, bool centreDark, int threshold, int horizontal, int runs[5], int& offset) const {
        const int cap = horizontal * 3 / 5 + 1;
        int up[3] = {0, 0, 0}, down[3] = {0, 0, 0};
        for (int dir : {-1, 1}) {
            int* half = dir < 0 ? up : down;
            Hysteresis colour{threshold, o_.minContrast, centreDark};
            int i = 0, xx = x, yy = y;
            for (;;) {
                xx += dir * dx, yy += dir * dy;
                if (xx < 0 || yy < 0 || xx >= p_.width || yy >= p_.height) return false;
                if (colour.next(at(xx, yy)) && ++i == 3) break;  // the outer square has ended
                if (++half[i] > cap) return false;
            }
        }
        runs[0] = up[2], runs[1] = up[1], runs[2] = up[0] + down[0] + 1, runs[3] = down[1], runs[4] = down[2];
        offset = down[0] - up[0];
        return true;
    }

    // The same pattern down the column through the centre, which any turn of the code keeps.
    bool crossCheckColumn(int x, int y, bool centreDark, int threshold, int horizontal, double& centreY, double& moduleSize) const {
        int runs[5], offset = 0;
        if (!runsAlong(x, y, 0, 1, centreDark, threshold, horizontal, runs, offset) || !fitsPattern(runs, o_.tolerance, moduleSize))
            return false;
        const int vertical = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
        if (2 * vertical < horizontal || vertical > 2 * horizontal) return false;
        centreY = y + offset / 2.0;
        return true;
    }

    // And down the diagonal through the centre: the rings of a real pattern cross it in the same
    // proportions at any turn, where stripes and noise that passed the row and the column rarely do.
    bool crossCheckDiagonal(int x, int y, bool centreDark, int threshold, int horizontal, int slope) const {
        int runs[5], offset = 0;
        double m = 0;
        return runsAlong(x, y, slope, 1, centreDark, threshold, horizontal, runs, offset) && fitsPattern(runs, o_.tolerance, m);
    }

    void add(const FinderCandidate& c) {
        for (auto& f : found_) {
            const double reach = 2 * std::max(f.moduleSize, c.moduleSize);
            if (f.lightOnDark == c.lightOnDark && std::abs(f.x - c.x) < reach && std::abs(f.y - c.y) < reach) {
                f.x = (f.x * f.hits + c.x) / (f.hits + 1);
                f.y = (f.y * f.hits + c.y) / (f.hits + 1);
                f.moduleSize = (f.moduleSize * f.hits + c.moduleSize) / (f.hits + 1);
                ++f.hits;
                f.diagonal = f.diagonal || c.diagonal;
                return;
            }
        }
        if (found_.size() < kMaxCandidates) found_.push_back(c);
    }

    const GreyPicture& p_;
    const FinderScanOptions& o_;
    static constexpr int kSegment = 16;
    const int reach_;  // segments on each side that the threshold's mean takes in
    std::vector<int> means_, bounds_;
    std::vector<FinderCandidate> found_;
};

}  // namespace

double noiseLevel(const GreyPicture& p) {
    // The median difference of neighbouring pixels, over a few rows: flat areas, where only the
    // sensor's noise makes neighbours differ, are most of any picture.
    std::array<int, 256> histogram{};
    int n = 0;
    for (int y = 1; y < p.height; y += 8) {
        const std::uint8_t* r = p.data + static_cast<std::ptrdiff_t>(y) * p.rowStride;
        for (int x = 1; x < p.width; ++x, ++n)
            ++histogram[static_cast<std::size_t>(std::abs(r[x * p.pixStride] - r[(x - 1) * p.pixStride]))];
    }
    int d = 0;
    for (int seen = 0; d < 255 && (seen += histogram[static_cast<std::size_t>(d)]) < n / 2;) ++d;
    return d / 0.954;  // the difference of two samples of noise sigma has a median of 0.954 sigma
}

std::vector<CodeRegion> codeRegions(std::vector<FinderCandidate> found, int width, int height, std::size_t limit) {
    // A pattern crossed by one row only is as likely noise as a pattern; so is one that no
    // diagonal through its centre confirms (small ones excepted: their rings are too thin for
    // a diagonal at this size, and the rows around them are read twice as densely).
    std::erase_if(found, [](const auto& c) { return c.hits < 2 || (!c.diagonal && c.moduleSize >= kSmallModule); });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.hits > b.hits; });
    std::vector<bool> used(found.size());
    std::vector<std::pair<int, CodeRegion>> regions;  // strength, region
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (used[i]) continue;
        const auto& seed = found[i];
        const double m = seed.moduleSize;
        std::vector<const FinderCandidate*> members{&seed};
        int strength = seed.hits;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const auto& c = found[k];
            const double ratio = c.moduleSize / m, distance = std::hypot(c.x - seed.x, c.y - seed.y);
            if (k == i || used[k] || c.lightOnDark != seed.lightOnDark || ratio < 0.6 || ratio > 1.6) continue;
            if (distance < 8 * m || distance > 175 * m) continue;  // corners of one code, version 1 to 40
            used[k] = true;
            members.push_back(&c);
            strength += c.hits;
        }
        // A lone pattern (two rows and a diagonal through it, as every pattern kept) stands for a
        // code whose other corners are too faint or blurred to show: low contrast, uneven light.
        used[i] = true;
        double minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
        auto cover = [&](double x, double y) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        };
        for (const auto* c : members) cover(c->x, c->y);
        // Three corners known (the strongest three): the fourth lies opposite the one at the
        // right angle, which faces the longest side, when the three make such a corner; else
        // (one of them is not a corner) opposite any. A turned code reaches past the three. Two
        // corners known: the third may lie on either side.
        if (members.size() >= 3) {
            auto corner = [&](int a) -> const FinderCandidate& { return *members[static_cast<std::size_t>(a % 3)]; };
            auto opposite = [&](int a) { return std::hypot(corner(a + 1).x - corner(a + 2).x, corner(a + 1).y - corner(a + 2).y); };
            int o = 0;
            for (int a = 1; a < 3; ++a)
                if (opposite(a) > opposite(o)) o = a;
            const double ux = corner(o + 1).x - corner(o).x, uy = corner(o + 1).y - corner(o).y;
            const double vx = corner(o + 2).x - corner(o).x, vy = corner(o + 2).y - corner(o).y;
            const double u = std::hypot(ux, uy), v = std::hypot(vx, vy);
            const bool rightAngle = u > 0 && v > 0 && std::abs(ux * vx + uy * vy) < 0.35 * u * v && u < 1.5 * v && v < 1.5 * u;
            for (int a = 0; a < 3; ++a)
                if (!rightAngle || a == o)
                    cover(corner(a + 1).x + corner(a + 2).x - corner(a).x, corner(a + 1).y + corner(a + 2).y - corner(a).y);
        }
        const double margin = members.size() >= 3   ? 8 * m
                              : members.size() == 2 ? std::max(maxX - minX, maxY - minY) + 8 * m
                                                    : 30 * m;
        CodeRegion r{std::max(0, static_cast<int>(minX - margin)), std::max(0, static_cast<int>(minY - margin)),
                     std::min(width, static_cast<int>(maxX + margin) + 1), std::min(height, static_cast<int>(maxY + margin) + 1),
                     m, seed.lightOnDark, static_cast<int>(members.size())};
        regions.emplace_back(strength, r);
    }
    std::stable_sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CodeRegion> out;
    for (std::size_t i = 0; i < regions.size() && i < limit; ++i) out.push_back(regions[i].second);
    return out;
}

std::vector<FinderCandidate> findFinderCandidates(const GreyPicture& picture, const FinderScanOptions& options) {
    if (!picture.data || picture.width < 7 || picture.height < 7 || picture.pixStride < 1 || picture.pixStride > 2) return {};
    // Runs change colour only past the noise: in a noisy picture flat areas would otherwise cut
    // into short runs, some in the pattern's proportions.
    FinderScanOptions o = options;
    const double noise = o.noise >= 0 ? o.noise : noiseLevel(picture);
    o.minContrast = std::max(o.minContrast, static_cast<int>(std::lround(o.noiseContrast * noise)));
    if (picture.pixStride == 2) return Scanner<2>(picture, o).run();
    return Scanner<1>(picture, o).run();
}

}  // namespace platform::capture
