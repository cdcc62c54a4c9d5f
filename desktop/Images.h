#pragma once
// Named image resources (resources/images/NAME.svg or .png, compiled in) and loaded picture
// bytes, drawn crisp at the screen's device pixel ratio.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/View.h"

class QPainter;

namespace desktop {

// The image's own size in points; empty when there is no such image.
QSizeF imageSize(const std::string& name);
bool hasImage(const std::string& name);
// The image rendered at `size` points for `dpr`, optionally filled with `tint` through its alpha
// (tab icons are drawn as templates). Null when missing.
QPixmap imagePixmap(const std::string& name, QSizeF size, qreal dpr, std::optional<QColor> tint = {});

// Where an image of `natural` size goes inside `bounds` in a content mode.
QRectF placeImage(QSizeF natural, const QRectF& bounds, ui::ContentMode mode);

// Draws a named image (or, when `data` is not empty, the decoded bytes) into `bounds`.
void drawImage(QPainter& p, const std::string& name, const std::vector<std::uint8_t>& data, const QRectF& bounds,
               ui::ContentMode mode, double rotation = 0, std::optional<QColor> tint = {});
// A background image stretched over `bounds`, its corners kept (a nine-slice of the image).
void drawStretchedImage(QPainter& p, const std::string& name, const QRectF& bounds);

}  // namespace desktop
