#pragma once
// Where the application's screen goes. Layouts are drawn for a 390 × 780 phone; on a desktop the
// window is that phone. On a phone (a display at most 480 logical pixels wide) or a display
// shorter than the phone window, the application takes the whole display and the layouts
// stretch to it.

#include <QRect>
#include <QSize>

namespace desktop {

inline constexpr QSize kPhoneScreen{390, 780};
inline constexpr int kPhoneMaxWidth = 480;

// Whether a display of this available size is filled.
bool fillsDisplay(const QSize& available);
// The application's screen, in logical pixels, on a display of this available size.
QSize screenSizeFor(const QSize& available);
// The same for the display the application starts on (the primary one); the phone when there is none.
QSize screenSizeForPrimaryDisplay();
// The primary display's available area (empty when there is none).
QRect primaryDisplayArea();

}  // namespace desktop
