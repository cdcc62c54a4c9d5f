/*
 * Converts model colours and paints the layers common to views, from back to front: colour, image,
 * border. The clip is set last, so that it applies to what the caller draws next.
 */
#include "desktop/ViewPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "desktop/Images.h"

namespace desktop {

QColor toQColor(const ui::Color& c) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

void paintViewBackground(QPainter& p, const ui::View& v, const QRectF& r, const std::string& backgroundImage) {
    // The radius is held to half the shorter side: 30 on a 40 by 20 view becomes 10.
    const double radius = std::min({v.cornerRadius(), r.width() / 2, r.height() / 2});
    QPainterPath shape;
    if (radius > 0) shape.addRoundedRect(r, radius, radius);
    else shape.addRect(r);
    p.setRenderHint(QPainter::Antialiasing);
    if (v.backgroundColor().alpha > 0) p.fillPath(shape, toQColor(v.backgroundColor()));
    if (!backgroundImage.empty()) {
        p.save();
        if (radius > 0) p.setClipPath(shape, Qt::IntersectClip);
        drawStretchedImage(p, backgroundImage, r);
        p.restore();
    }
    if (v.borderWidth() > 0) {
        const double w = v.borderWidth();
        QPen pen(toQColor(v.borderColor()), w);
        p.save();
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the width to keep the border
        // inside r. With width 4 and radius 10, the inset is 2 and the inner radius 8.
        const QRectF inner = r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        const double ir = std::max(0.0, radius - w / 2);
        if (ir > 0) p.drawRoundedRect(inner, ir, ir);
        else p.drawRect(inner);
        p.restore();
    }
    if (v.clipsToBounds() && radius > 0) p.setClipPath(shape, Qt::IntersectClip);
}

}  // namespace desktop
