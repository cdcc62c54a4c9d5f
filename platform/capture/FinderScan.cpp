#include "platform/capture/FinderScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace platform::capture {

namespace {

constexpr std::size_t kMaxCandidates = 256;  // a noisy scene cannot make merging unbounded
// Patterns whose modules are smaller than this (pixels) are crossed by few rows at the scan's
// step: the rows around them are read too.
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
    int at(int x, int y) const { return row(y)[x]; }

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
            if (c.moduleSize >= kSmallModule) continue;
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
        lows_.resize(static_cast<std::size_t>(segments));
        highs_.resize(static_cast<std::size_t>(segments));
        const int sumFirst = std::max(0, first - reach_), sumLast = std::min(segments, last + reach_);
        for (int s = sumFirst; s < sumLast; ++s) {
            const int from = s * kSegment, to = std::min(w, from + kSegment);
            int sum = 0;
            std::uint8_t lo = 255, hi = 0;
            for (int x = from; x < to; ++x) sum += r[x], lo = std::min(lo, r[x]), hi = std::max(hi, r[x]);
            means_[static_cast<std::size_t>(s)] = sum / (to - from);
            lows_[static_cast<std::size_t>(s)] = lo;
            highs_[static_cast<std::size_t>(s)] = hi;
        }
        bounds_.resize(static_cast<std::size_t>(2 * segments));
        for (int s = first; s < last; ++s) {
            int sum = 0, n = 0;
            for (int k = std::max(0, s - reach_); k <= std::min(segments - 1, s + reach_); ++k) sum += means_[static_cast<std::size_t>(k)], ++n;
            bounds_[static_cast<std::size_t>(2 * s)] = sum / n - o_.minContrast;      // below: dark
            bounds_[static_cast<std::size_t>(2 * s + 1)] = sum / n + o_.minContrast;  // above: light
        }
        bool dark = r[first * kSegment] < bounds_[static_cast<std::size_t>(2 * first)];
        int runs[5] = {0, 0, 0, 0, 0};
        int complete = 0, length = 0;
        for (int s = first; s < last; ++s) {
            const int from = s * kSegment, to = std::min(w, from + kSegment);
            const int below = bounds_[static_cast<std::size_t>(2 * s)], above = bounds_[static_cast<std::size_t>(2 * s + 1)];
            // A segment that stays on its side of the threshold only makes the run longer: most
            // of a picture is flat, and is skipped sixteen pixels at a time.
            if (dark ? highs_[static_cast<std::size_t>(s)] <= above : lows_[static_cast<std::size_t>(s)] >= below) {
                length += to - from;
                continue;
            }
            for (int x = from; x < to; ++x) {
                if (dark ? r[x] > above : r[x] < below) {
                    dark = !dark;
                    std::copy(runs + 1, runs + 5, runs);
                    runs[4] = length;
                    length = 0;
                    // The run just ended has the colour of the pattern's centre (same parity).
                    if (++complete >= 5) tryPattern(runs, x, y, !dark, (below + above) / 2);
                }
                ++length;
            }
        }
    }

    void tryPattern(const int runs[5], int endX, int y, bool centreDark, int threshold) {
        double m = 0;
        if (!fitsPattern(runs, o_.tolerance, m)) return;
        const int centreX = endX - runs[4] - runs[3] - (runs[2] + 1) / 2;
        const int horizontal = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
        double centreY = 0, mv = 0;
        if (!crossCheckColumn(centreX, y, centreDark, threshold, horizontal, centreY, mv)) return;
        const int cy = static_cast<int>(std::lround(centreY));
        const bool diagonal = crossCheckDiagonal(centreX, cy, centreDark, threshold, horizontal, 1) ||
                              crossCheckDiagonal(centreX, cy, centreDark, threshold, horizontal, -1);
        add({static_cast<double>(centreX), centreY, (m + mv) / 2, !centreDark, 1, diagonal});
    }

    // The same pattern down the column through the centre, which any turn of the code keeps.
    bool crossCheckColumn(int x, int y, bool centreDark, int threshold, int horizontal, double& centreY, double& moduleSize) const {
        const int limit = 2 * horizontal;
        int up[3] = {0, 0, 0}, down[3] = {0, 0, 0};
        for (int dir : {-1, 1}) {
            int* runs = dir < 0 ? up : down;
            Hysteresis colour{threshold, o_.minContrast, centreDark};
            int i = 0, yy = y, steps = 0;
            for (;;) {
                yy += dir;
                if (yy < 0 || yy >= p_.height || ++steps > limit) return false;
                if (colour.next(at(x, yy)) && ++i == 3) break;  // the outer square has ended
                ++runs[i];
            }
        }
        const int runs[5] = {up[2], up[1], up[0] + down[0] + 1, down[1], down[2]};
        if (!fitsPattern(runs, o_.tolerance, moduleSize)) return false;
        const int vertical = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
        if (2 * vertical < horizontal || vertical > 2 * horizontal) return false;
        centreY = y + (down[0] - up[0]) / 2.0;
        return true;
    }

    // And down the diagonal through the centre: the rings of a real pattern cross it in the same
    // proportions at any turn, where stripes and noise that passed the row and the column rarely do.
    bool crossCheckDiagonal(int x, int y, bool centreDark, int threshold, int horizontal, int slope) const {
        const int limit = 2 * horizontal;
        int up[3] = {0, 0, 0}, down[3] = {0, 0, 0};
        for (int dir : {-1, 1}) {
            int* runs = dir < 0 ? up : down;
            Hysteresis colour{threshold, o_.minContrast, centreDark};
            int i = 0, xx = x, yy = y, steps = 0;
            for (;;) {
                xx += dir * slope, yy += dir;
                if (xx < 0 || yy < 0 || xx >= p_.width || yy >= p_.height || ++steps > limit) return false;
                if (colour.next(at(xx, yy)) && ++i == 3) break;
                ++runs[i];
            }
        }
        const int runs[5] = {up[2], up[1], up[0] + down[0] + 1, down[1], down[2]};
        double m = 0;
        return fitsPattern(runs, o_.tolerance, m);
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
    std::vector<std::uint8_t> lows_, highs_;  // each segment's darkest and lightest pixel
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
        for (int x = 1; x < p.width; ++x, ++n) ++histogram[static_cast<std::size_t>(std::abs(r[x] - r[x - 1]))];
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
            if (distance < 8 * m || distance > 60 * m) continue;  // corners of one code, version 1 to 10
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
    if (!picture.data || picture.width < 7 || picture.height < 7) return {};
    // Runs change colour only past the noise: in a noisy picture flat areas would otherwise cut
    // into short runs, some in the pattern's proportions.
    FinderScanOptions o = options;
    o.minContrast = std::max(o.minContrast, static_cast<int>(std::lround(o.noiseContrast * noiseLevel(picture))));
    return Scanner(picture, o).run();
}

}  // namespace platform::capture
