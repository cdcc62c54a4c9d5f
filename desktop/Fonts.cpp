/*
 * Turns the model's fonts into Qt fonts and gives the model a way to measure text. The measurer
 * goes through toQFont() as well, so sizes are worked out with the same family, stretch and
 * rounding that the widgets get.
 */
#include "desktop/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace desktop {

namespace {

// A family that covers Vietnamese, chosen once.
const QString& uiFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* wanted : {"Noto Sans", "DejaVu Sans", "Liberation Sans"}) {
            if (families.contains(QString::fromLatin1(wanted))) return QString::fromLatin1(wanted);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont::Weight weightOf(const QString& name) {
    const QString n = name.toLower();
    if (n.contains(QLatin1String("bold"))) return QFont::Bold;
    if (n.contains(QLatin1String("medium")) || n.contains(QLatin1String("semibold"))) return QFont::DemiBold;
    if (n.contains(QLatin1String("light")) || n.contains(QLatin1String("thin"))) return QFont::Light;
    return QFont::Normal;
}

}  // namespace

QFont toQFont(const ui::Font& font) {
    QFont f(uiFamily());
    // The phone's face is narrower than the faces that cover Vietnamese here: their condensed
    // cut, a little smaller, keeps the layouts' line lengths.
    f.setStretch(QFont::Condensed);
    // A size of 16 gives 15.2, so 15 pixels. The floor of 1 is there because Qt doesn't accept a
    // pixel size of zero or less.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 0.95))));
    f.setWeight(weightOf(QString::fromStdString(font.name)));
    f.setItalic(QString::fromStdString(font.name).contains(QLatin1String("Italic"), Qt::CaseInsensitive));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void installTextMeasurer() {
    ui::setTextMeasurer([](std::string_view text, const ui::Font& font) {
        const QFontMetricsF m(toQFont(font));
        const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // The text is measured as a single line. Rounding up keeps a box of this size from being
        // narrower than its text: an advance of 41.2 gives 42.
        return ui::Size{std::ceil(m.horizontalAdvance(s)), std::ceil(m.height())};
    });
}

}  // namespace desktop
