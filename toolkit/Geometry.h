#pragma once
// Geometry of the ui model: the platform's points, sizes and rectangles, plus insets and offsets.

#include "platform/Geometry.h"

namespace ui {

using platform::makeRect;
using platform::Point;
using platform::Rect;
using platform::Size;

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Offset {
    double horizontal = 0, vertical = 0;
    bool operator==(const Offset&) const = default;
};

inline bool contains(const Rect& r, const Point& p) {
    return p.x >= r.x() && p.y >= r.y() && p.x < r.x() + r.width() && p.y < r.y() + r.height();
}

inline Point center(const Rect& r) { return Point{r.x() + r.width() / 2, r.y() + r.height() / 2}; }

}  // namespace ui
