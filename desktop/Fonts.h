#pragma once
// The model's fonts on this machine. The model speaks in points of a phone screen; one point is
// one device-independent pixel here, so sizes are pixel sizes.

#include <QFont>

#include "toolkit/Font.h"

namespace desktop {

// "HelveticaNeue-Medium" → the UI family at medium weight; "" → the system font.
QFont toQFont(const ui::Font& font);
// Installs a measurer of the real font metrics into the model (toasts size themselves with it).
void installTextMeasurer();

}  // namespace desktop
