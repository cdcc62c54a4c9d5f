/*
 * Decides from the display's available size whether the application fills it or keeps the phone's
 * size.
 */
#include "desktop/PhoneFit.h"

#include <QGuiApplication>
#include <QScreen>

namespace desktop {

bool fillsDisplay(const QSize& available) {
    if (available.isEmpty()) return false;
    // 480 × 900 fills by its width and 1024 × 779 by its height; 1024 × 780 does neither and gets
    // the phone window.
    return available.width() <= kPhoneMaxWidth || available.height() < kPhoneScreen.height();
}

QSize screenSizeFor(const QSize& available) {
    if (!fillsDisplay(available)) return kPhoneScreen;
    // A wide but short display keeps the phone's width.
    if (available.width() > kPhoneMaxWidth) return {kPhoneScreen.width(), available.height()};
    return available;
}

QRect primaryDisplayArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize screenSizeForPrimaryDisplay() { return screenSizeFor(primaryDisplayArea().size()); }

}  // namespace desktop
