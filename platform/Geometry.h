/*
 * Plain value types that start at zero and compare exactly, member by member, with no tolerance
 * for rounding. makeRect(10, 20, 30, 40) has its origin at (10, 20) and is 30 wide and 40 high.
 */
#pragma once
// Points, sizes and rectangles in points (device-independent units).

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
};

inline Rect makeRect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }

}  // namespace platform
