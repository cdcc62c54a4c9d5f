/*
 * Shows a model alert as a card of fixed width, with labels and buttons that rebuild() makes
 * afresh from the model each time. A click goes back to the model through tapButton(). rebuild()
 * leaves the top of the buttons and their arrangement in the properties buttonsTop and sideBySide,
 * and paintEvent() draws the hairlines from these, so the two must agree on the row height. The
 * alert is held weakly: once it is gone a rebuild leaves the box without children and painting
 * stops at the bare card.
 */
#include "desktop/AlertBox.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "desktop/Accessibility.h"
#include "desktop/Fonts.h"
#include "toolkit/AlertView.h"

namespace desktop {

namespace {
// Texts are inset by 16 on both sides, which leaves them 238; two buttons side by side get 135
// each.
constexpr int kWidth = 270;
constexpr int kButtonHeight = 44;
}  // namespace

AlertBox::AlertBox(std::shared_ptr<ui::AlertView> alert, QWidget* parent) : QWidget(parent), alert_(alert) {
    setObjectName(QStringLiteral("alertBox"));
    // Owned by the box. rebuild() deletes only child widgets, so this plain QObject survives it.
    new ModalKeyboard(this);
    rebuild();
}

void AlertBox::rebuild() {
    // A rebuild keeps the focus on the button it was on.
    const QList<QWidget*> before = ModalKeyboard::buttonsOf(this);
    // Has to be read before the buttons are deleted. It is -1 when the focus is elsewhere, and the
    // end of the rebuild then leaves the focus alone.
    const qsizetype focused = before.indexOf(QApplication::focusWidget());
    // Direct children only: each deletes its own children, so a deeper list would delete those
    // twice.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto alert = alert_.lock();
    if (!alert) return;
    int y = 20;
    auto addText = [&](const std::string& text, const ui::Font& font, const char* name) {
        if (text.empty()) return;
        auto* l = new QLabel(QString::fromStdString(text), this);
        l->setObjectName(QLatin1String(name));
        l->setFont(toQFont(font));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #212121;"));
        // Depends on the font and the word wrap set above, so it must come after them.
        const int h = l->heightForWidth(kWidth - 32);
        l->setGeometry(16, y, kWidth - 32, h);
        l->show();
        y += h + 6;
    };
    addText(alert->title(), ui::Font::named("HelveticaNeue-Bold", 17), "alertTitle");
    addText(alert->message(), ui::Font::system(14), "alertMessage");
    y += 14;
    const auto& titles = alert->buttonTitles();
    const int n = static_cast<int>(titles.size());
    // Two buttons side by side, otherwise one per row.
    const bool sideBySide = n == 2;
    for (int i = 0; i < n; ++i) {
        auto* b = new QPushButton(QString::fromStdString(titles[static_cast<std::size_t>(i)]), this);
        b->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // Reached with Tab, not taken by a click (a click answers the alert).
        b->setFocusPolicy(Qt::TabFocus);
        b->setCursor(Qt::PointingHandCursor);
        const bool cancel = i == alert->cancelButtonIndex();
        b->setFont(toQFont(ui::Font::named(cancel && n > 1 ? "HelveticaNeue-Medium" : "HelveticaNeue", 17)));
        // The focused button, the one Enter presses, wears the ring the screens' buttons do.
        b->setStyleSheet(QStringLiteral(
            "QPushButton { color: #00695C; background: transparent; border: none; }"
            "QPushButton:pressed { background: rgba(0,0,0,25); }"
            "QPushButton:focus { border: 2px solid #00695C; border-radius: 8px; margin: 3px; }"));
        if (sideBySide) b->setGeometry(i * kWidth / 2, y, kWidth / 2, kButtonHeight);
        else b->setGeometry(0, y + i * kButtonHeight, kWidth, kButtonHeight);
        b->show();  // made after the box may have shown
        const long index = i;
        connect(b, &QPushButton::clicked, this, [this, index] {
            // The index is the button's position in buttonTitles(). A click after the alert has
            // gone does nothing.
            if (auto a = alert_.lock()) a->tapButton(index);
        });
    }
    const int rows = sideBySide ? 1 : n;
    // A title 20 high and a message 40 high put y at 20 + 26 + 46 + 14 = 106. Two buttons then
    // make the box 150 high, three stacked ones 238.
    const int h = y + rows * kButtonHeight;
    if (auto* p = parentWidget()) setGeometry((p->width() - kWidth) / 2, (p->height() - h) / 2, kWidth, h);
    setProperty("buttonsTop", y);
    setProperty("sideBySide", sideBySide);
    const QList<QWidget*> now = ModalKeyboard::buttonsOf(this);
    // Clamped in case there are fewer buttons now: focus on the third of three goes to the second
    // when two remain.
    if (focused >= 0 && !now.isEmpty()) now[std::min(focused, now.size() - 1)]->setFocus(Qt::TabFocusReason);
    update();
}

void AlertBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 250, 245));
    p.drawRoundedRect(rect(), 13, 13);
    auto alert = alert_.lock();
    if (!alert) return;
    // Hairlines between the message and the buttons, and between the buttons.
    const int top = property("buttonsTop").toInt();
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    const int n = static_cast<int>(alert->buttonTitles().size());
    if (property("sideBySide").toBool()) {
        p.drawLine(0, top, width(), top);
        p.drawLine(width() / 2, top, width() / 2, height());
    } else {
        // One line on top of each row, the first of which also parts the message from the buttons.
        for (int i = 0; i < n; ++i) p.drawLine(0, top + i * kButtonHeight, width(), top + i * kButtonHeight);
    }
}

}  // namespace desktop
