#pragma once
// Drawing of what every view has: background colour and image, rounded corners, border.

#include <QColor>
#include <QRectF>

#include <string>

#include "toolkit/Color.h"
#include "toolkit/View.h"

class QPainter;

namespace desktop {

QColor toQColor(const ui::Color& c);

// Fills `r` with the view's background (colour, then `backgroundImage` stretched) inside its
// rounded corners and draws its border. Leaves the painter clipped to the rounded shape when
// the view clips its content.
void paintViewBackground(QPainter& p, const ui::View& view, const QRectF& r, const std::string& backgroundImage);

}  // namespace desktop
