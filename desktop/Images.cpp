/*
 * Finds named images, SVG or PNG, and draws them at the painter's pixel density. source() loads a
 * name once and keeps it, imagePixmap() renders it at a given size and tint and keeps the result
 * in a second cache, and placeImage() works out where a picture goes; the two draw functions
 * combine these. Sizes are in points until multiplied by the device pixel ratio. Both caches are
 * shared without a lock, so calls belong on one thread.
 */
#include "desktop/Images.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <set>

#include "platform/Log.h"

// The compiled-in images live in a static library: their initialiser must be referenced.
static void initImageResources() { Q_INIT_RESOURCE(images); }

namespace desktop {

namespace {

// One loaded image, as a vector in `svg` or as pixels in `bitmap`. With neither, it records a name
// that gave no usable image, and `size`, the natural size in points, stays empty.
struct Source {
    std::unique_ptr<QSvgRenderer> svg;
    QImage bitmap;
    QSizeF size;
    bool valid() const { return svg || !bitmap.isNull(); }
};

// Compiled-in images first, then the resource folder next to the sources (images added while
// developing show up without a rebuild).
const Source& source(const std::string& name) {
    static const bool resources = (initImageResources(), true);
    (void)resources;
    // A std::map leaves its elements in place, so references handed out earlier stay good as names
    // are added. Failures are kept too, so a missing image is looked for and logged once.
    static std::map<std::string, Source> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Source s;
    const QString n = QString::fromStdString(name);
    QStringList candidates = {QStringLiteral(":/images/%1.svg").arg(n), QStringLiteral(":/images/%1.png").arg(n)};
    // A packaged program has no resource folder (FAREPAY_RESOURCE_DIR is empty).
    if (*FAREPAY_RESOURCE_DIR)
        candidates << QStringLiteral(FAREPAY_RESOURCE_DIR "/images/%1.svg").arg(n)
                   << QStringLiteral(FAREPAY_RESOURCE_DIR "/images/%1.png").arg(n);
    for (const QString& path : candidates) {
        if (!QFile::exists(path)) continue;
        if (path.endsWith(QLatin1String(".svg"))) {
            auto r = std::make_unique<QSvgRenderer>(path);
            // Goes on to the next candidate, so an SVG that doesn't parse still lets a PNG of the
            // same name be used.
            if (!r->isValid()) continue;
            s.size = r->viewBoxF().size();
            s.svg = std::move(r);
        } else {
            s.bitmap = QImage(path);
            if (s.bitmap.isNull()) continue;
            // PNGs are drawn at two pixels per point, like @2x phone assets.
            s.size = QSizeF(s.bitmap.width() / 2.0, s.bitmap.height() / 2.0);
        }
        break;
    }
    if (!s.valid() && !name.empty()) platform::log("no image named %@", {name});
    return cache.emplace(name, std::move(s)).first->second;
}

// Stretches the image over the whole pixel size. Keeping its proportions is up to whoever chose
// that size, normally by way of placeImage().
QImage render(const Source& s, QSize pixels) {
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (s.svg) s.svg->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    else p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), s.bitmap);
    return img;
}

}  // namespace

QSizeF imageSize(const std::string& name) { return source(name).size; }
bool hasImage(const std::string& name) { return !name.empty() && source(name).valid(); }

QPixmap imagePixmap(const std::string& name, QSizeF size, qreal dpr, std::optional<QColor> tint) {
    const Source& s = source(name);
    if (!s.valid() || size.isEmpty()) return {};
    // At least one pixel each way, so that a very thin target doesn't give a null image. A width
    // of 10.3 points at a ratio of 1.5 is 15.45, so 15 pixels.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * dpr))),
                       std::max(1, static_cast<int>(std::lround(size.height() * dpr))));
    // Entries are inserted at the default cost of 1, so the limit is 400 pixmaps whatever their
    // size.
    static QCache<QString, QPixmap> cache(400);
    const QString key = QStringLiteral("%1/%2x%3/%4").arg(QString::fromStdString(name)).arg(pixels.width())
                            .arg(pixels.height()).arg(tint ? tint->name(QColor::HexArgb) : QString());
    if (auto* hit = cache.object(key)) return *hit;
    QImage img = render(s, pixels);
    if (tint) {
        QPainter p(&img);
        // SourceIn keeps the image's alpha and replaces its colour: a half-transparent edge pixel
        // becomes a half-transparent pixel of the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), *tint);
    }
    QPixmap pm = QPixmap::fromImage(std::move(img));
    pm.setDevicePixelRatio(dpr);
    // The cache owns the object it is given and may delete it at a later insert, so callers get a
    // QPixmap of their own, which shares the pixels.
    cache.insert(key, new QPixmap(pm));
    return pm;
}

// Gives the rectangle for a picture of size `natural`, in the coordinates of `b`. It can reach
// beyond `b`: aspect fill covers the box, and the centre and edge modes keep the natural size
// however small the box is.
QRectF placeImage(QSizeF natural, const QRectF& b, ui::ContentMode mode) {
    if (natural.isEmpty()) return b;
    using M = ui::ContentMode;
    switch (mode) {
        case M::ScaleToFill:
        case M::Redraw:
            return b;
        case M::ScaleAspectFit:
        case M::ScaleAspectFill: {
            // A 40x20 picture in a 100x100 box: fit gives 100x50, starting 25 below the top; fill
            // gives 200x100, starting 50 to the left of the box.
            const QSizeF s = natural.scaled(b.size(), mode == M::ScaleAspectFit ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding);
            return QRectF(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2, s.width(), s.height());
        }
        case M::Center:
            return QRectF(b.center().x() - natural.width() / 2, b.center().y() - natural.height() / 2,
                          natural.width(), natural.height());
        case M::Top:
            return QRectF(b.center().x() - natural.width() / 2, b.top(), natural.width(), natural.height());
        // bottom() and right() of a QRectF are its true edges, unlike those of a QRect, so nothing
        // is added here.
        case M::Bottom:
            return QRectF(b.center().x() - natural.width() / 2, b.bottom() - natural.height(), natural.width(),
                          natural.height());
        case M::Left:
            return QRectF(b.left(), b.center().y() - natural.height() / 2, natural.width(), natural.height());
        case M::Right:
            return QRectF(b.right() - natural.width(), b.center().y() - natural.height() / 2, natural.width(),
                          natural.height());
    }
    return b;
}

// Picture bytes take precedence over the name: when they are present but can't be decoded, nothing
// is drawn, not even the named image. The tint applies to named images alone. `rotation` is in
// radians, about the middle of the placed picture.
void drawImage(QPainter& p, const std::string& name, const std::vector<std::uint8_t>& data, const QRectF& bounds,
               ui::ContentMode mode, double rotation, std::optional<QColor> tint) {
    const qreal dpr = p.device()->devicePixelRatioF();
    QPixmap pm;
    QRectF target;
    if (!data.empty()) {
        // Loaded pictures (avatars) are decoded on each paint; they are small and rarely redrawn.
        QImage img = QImage::fromData(data.data(), static_cast<int>(data.size()));
        if (img.isNull()) return;
        // Two pixels to a point, as for the PNG images: a 96x96 picture has a natural size of
        // 48x48.
        target = placeImage(QSizeF(img.size()) / 2.0, bounds, mode);
        pm = QPixmap::fromImage(img.scaled((target.size() * dpr).toSize(), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
        pm.setDevicePixelRatio(dpr);
    } else {
        if (!hasImage(name)) return;
        target = placeImage(imageSize(name), bounds, mode);
        pm = imagePixmap(name, target.size(), dpr, tint);
    }
    if (pm.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Aspect fill overflows the bounds, so the excess is cut off. The clip is set before the
    // rotation and so stays upright while the picture turns.
    if (mode == ui::ContentMode::ScaleAspectFill) p.setClipRect(bounds, Qt::IntersectClip);
    if (rotation != 0) {
        const QPointF c = target.center();
        // Moves the origin to the centre and back again, since the painter rotates about its
        // origin.
        p.translate(c);
        p.rotate(rotation * 180.0 / M_PI);
        p.translate(-c);
    }
    p.drawPixmap(target.topLeft(), pm);
    p.restore();
}

// Draws the image as a 3x3 grid: corners keep their size, edges stretch one way and the middle
// both ways. For a 30x30 image on a 100x50 target, m is min(10, 50, 25) = 10, so the middle cell
// goes from 10x10 to 80x30.
void drawStretchedImage(QPainter& p, const std::string& name, const QRectF& bounds) {
    if (!hasImage(name) || bounds.isEmpty()) return;
    const QSizeF natural = imageSize(name);
    const qreal dpr = p.device()->devicePixelRatioF();
    // Corners a third of the image's smaller side, never more than half the target.
    const qreal m = std::min({std::min(natural.width(), natural.height()) / 3.0, bounds.width() / 2.0,
                              bounds.height() / 2.0});
    const QPixmap pm = imagePixmap(name, natural, dpr);
    if (pm.isNull()) return;
    // Source rectangles are in the pixmap's pixels while the target is in points. The scale is
    // taken from the pixmap itself, because its size was rounded to whole pixels.
    const qreal sx = pm.width() / natural.width(), sy = pm.height() / natural.height();
    auto src = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * sx, y * sy, w * sx, h * sy); };
    const qreal W = natural.width(), H = natural.height();
    const qreal xs[] = {0, m, W - m, W}, ys[] = {0, m, H - m, H};
    const qreal xd[] = {bounds.left(), bounds.left() + m, bounds.right() - m, bounds.right()};
    const qreal yd[] = {bounds.top(), bounds.top() + m, bounds.bottom() - m, bounds.bottom()};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRectF d(xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]);
            // The middle cells vanish when the target is just two corners wide or high: at a
            // height of 10 the same image has m = 5 and no middle row.
            if (d.isEmpty()) continue;
            p.drawPixmap(d, pm, src(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]));
        }
    }
    p.restore();
}

}  // namespace desktop
