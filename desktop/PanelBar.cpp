/*
 * Builds a fixed-height bar with a centred title and a cancel button at the right, and adds it to
 * the panel's column.
 */
#include "desktop/PanelBar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "desktop/Fonts.h"

namespace desktop {

QPushButton* addPanelBar(QWidget* panel, QBoxLayout* column, const QString& title, const QString& cancelName) {
    auto* bar = new QWidget(panel);
    bar->setFixedHeight(44);
    bar->setStyleSheet(QStringLiteral("background: #00695C;"));
    auto* label = new QLabel(title, bar);
    label->setFont(toQFont(ui::Font::named("HelveticaNeue-Medium", 18)));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    // Placed by hand, not by a layout: the panel must have its final width before this call, and
    // the bar's contents do not follow a later resize.
    label->setGeometry(0, 0, panel->width(), 44);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), bar);
    cancel->setObjectName(cancelName);
    cancel->setFont(toQFont(ui::Font::system(17)));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFocusPolicy(Qt::TabFocus);
    // The focused button (the one Enter presses) wears a ring, as everywhere.
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"
                       "QPushButton:focus { border: 2px solid white; border-radius: 8px; margin: 4px; }"));
    // On a panel 390 wide the button spans 320 to 384. Created after the full-width title, it lies
    // on top and gets the clicks.
    cancel->setGeometry(panel->width() - 70, 0, 64, 44);
    column->addWidget(bar);
    return cancel;
}

}  // namespace desktop
