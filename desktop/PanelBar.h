#pragma once
// The top bar of a full-screen panel of the front end's own (the contact picker, the picture
// list): the title in the middle and "Hủy" at the right, as the screens' navigation bars have them.

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace desktop {

// Adds the bar to `column` of `panel`; returns its "Hủy" button (named `cancelName`).
QPushButton* addPanelBar(QWidget* panel, QBoxLayout* column, const QString& title, const QString& cancelName);

}  // namespace desktop
