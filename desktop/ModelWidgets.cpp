/*
 * Draws toolkit model views as Qt widgets and turns mouse, wheel, key and focus events into calls
 * on the model. The model owns the state: painting reads it afresh, and taps, scrolling and row
 * choices are sent to it instead of being kept here. Handlers that need the model fetch it each
 * time and allow for there being none. Text runs both ways, a user's edit going to the model as
 * one replaced range and the model's text coming back, with a flag marking the widget's own
 * updates. Pickers, the loading spinner, button contents and focus rings are painted by hand.
 */
#include "desktop/ModelWidgets.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "desktop/Accessibility.h"
#include "desktop/FieldMenu.h"
#include "desktop/Fonts.h"
#include "desktop/Images.h"
#include "desktop/ViewPainting.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/PickerView.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TabBar.h"
#include "toolkit/TableView.h"
#include "toolkit/TextField.h"

namespace desktop {

// A cross-cast between unrelated bases, so it needs the widget's run-time type; null for a null
// widget or one that is not a ModelBinding.
ModelBinding* bindingOf(QWidget* w) { return dynamic_cast<ModelBinding*>(w); }

namespace {

// A drag longer than this scrolls instead of tapping.
constexpr double kDragThreshold = 6;
// The ring of the button Enter presses: its distance from the button's edge, and its colour.
constexpr int kEnterRingGap = 4;
QColor accent() { return {0x00, 0x69, 0x5C}; }

// The search starts at the view itself, so a scroll view finds itself before any scroll view
// around it.
std::shared_ptr<ui::ScrollView> enclosingScroll(ui::View& v) {
    for (auto s = v.shared_from_this(); s; s = s->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(s)) return scroll;
    }
    return nullptr;
}

// Moves the offset by `dy` (positive shows what lies further down), kept between 0 and the
// overflow: content 900 high in a frame of 600 stops at 300, so 280 + 40 gives 300. Content
// shorter than its frame has a maximum of 0. False means nothing moved, which lets a wheel event
// pass on to an outer view.
bool scrollModel(ui::ScrollView& scroll, double dy) {
    const double max = std::max(0.0, scroll.contentSize().height - scroll.frame().height());
    const double y = std::clamp(scroll.contentOffset().y + dy, 0.0, max);
    if (y == scroll.contentOffset().y) return false;
    scroll.setContentOffset(ui::Point{scroll.contentOffset().x, y});
    return true;
}

// The row of `cell` in its table, if it shows one.
void selectCell(ui::View& cell) {
    // The nearest table above the cell decides. Rows are matched by object identity among the
    // visible ones, and when none matches the search ends there without trying an outer table.
    for (auto s = cell.superview(); s; s = s->superview()) {
        auto table = std::dynamic_pointer_cast<ui::TableView>(s);
        if (!table) continue;
        for (const auto& ip : table->indexPathsForVisibleRows()) {
            if (table->cellForRow(ip).get() == &cell) {
                table->selectRow(ip.row, ip.section);
                return;
            }
        }
        return;
    }
}

// Tells whether a press stays with this view. For the others the press is ignored, and Qt then
// offers it to the parent widget, which is how a press on plain content inside a cell reaches the
// cell. A view that blocks touches takes the press even with no handler, so nothing behind it
// reacts.
bool wantsPress(ui::View& v) {
    switch (v.kind()) {
        case ui::ViewKind::TableViewCell:
        case ui::ViewKind::PickerView:
        case ui::ViewKind::ScrollView:
        case ui::ViewKind::TableView:
            return true;
        default:
            return v.hasTapHandler() || v.blocksTouches();
    }
}

// The colour a view is drawn over: the nearest ancestor that fills itself (a bar its tint).
ui::Color backdropOf(const ui::View& view) {
    // Starts at the parent, as the view's own fill is the caller's concern. Bars are tested first
    // because their tint is what counts, not their background colour; a fill of half opacity or
    // less is looked through, and white stands in when no ancestor qualifies.
    for (auto s = view.superview(); s; s = s->superview()) {
        if (auto* bar = dynamic_cast<ui::NavigationBar*>(s.get())) return bar->barTintColor();
        if (auto* tabs = dynamic_cast<ui::TabBar*>(s.get())) return tabs->barTintColor();
        if (s->backgroundColor().alpha > 0.5) return s->backgroundColor();
    }
    return ui::Color::white();
}

// Qt needs the vertical part spelled out as well; any alignment without a case of its own is drawn
// from the left.
Qt::Alignment toQt(ui::TextAlignment a) {
    switch (a) {
        case ui::TextAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case ui::TextAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case ui::TextAlignment::Justified: return Qt::AlignJustify | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// ---- ViewWidget ----

ViewWidget::ViewWidget(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

// The background goes first and the kind's own drawing on top. Kinds without a case get the
// background only, since their content is in child widgets or in the other widget classes.
void ViewWidget::paintEvent(QPaintEvent*) {
    auto v = model();
    if (!v) return;
    QPainter p(this);
    const QRectF r = rect();
    paintViewBackground(p, *v, r, v->backgroundImage());
    switch (v->kind()) {
        case ui::ViewKind::ImageView: {
            auto& img = static_cast<ui::ImageView&>(*v);
            drawImage(p, img.imageName(), img.imageData(), r, img.contentMode(), img.rotation());
            break;
        }
        case ui::ViewKind::PickerView:
            paintPicker(p, *v);
            break;
        case ui::ViewKind::NavigationBar: {
            auto& bar = static_cast<ui::NavigationBar&>(*v);
            // With no shadow image set, the non-empty fallback makes this test true and the
            // hairline is drawn.
            if (bar.shadowImage().value_or("x") != "") {
                p.fillRect(QRectF(0, r.bottom() - 0.5, r.width(), 0.5), QColor(0, 0, 0, 60));
            }
            break;
        }
        case ui::ViewKind::TabBar:
            p.fillRect(QRectF(0, 0, r.width(), 0.5), QColor(0, 0, 0, 50));
            break;
        case ui::ViewKind::LoadingOverlay:
            paintOverlayBox(p);
            break;
        default:
            break;
    }
}

namespace {

// The ring of a row the keyboard is on, over the row's own views.
class RowRing : public QWidget {
public:
    // A child widget, because a parent's own painting lies beneath its children. It lets the mouse
    // through, so clicks still reach the row under it.
    explicit RowRing(QWidget* row) : QWidget(row) {
        setObjectName(QLatin1String(kFocusRingName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(row->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accent(), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
    }
};

}  // namespace

// Return, Enter and Space do for a focused row what a click does: its tap handler goes first, and
// selecting the row in its table is the fallback. Other keys and other kinds of view keep Qt's
// handling.
void ViewWidget::keyPressEvent(QKeyEvent* e) {
    auto v = model();
    const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (!v || v->kind() != ui::ViewKind::TableViewCell || !press) return QFrame::keyPressEvent(e);
    if (v->hasTapHandler()) v->tap();
    else selectCell(*v);
}

void ViewWidget::focusInEvent(QFocusEvent* e) {
    QFrame::focusInEvent(e);
    if (!ring_) ring_ = new RowRing(this);
    // Size and stacking are set at each focus, as the row may have been resized or given new child
    // views since the ring was made.
    ring_->setGeometry(rect());
    ring_->show();
    ring_->raise();
}

void ViewWidget::focusOutEvent(QFocusEvent* e) {
    QFrame::focusOutEvent(e);
    // The test in focusInEvent relies on `ring_` reading as null after this delete, as a QPointer
    // does; a plain pointer would be left dangling.
    delete ring_.data();
}

void ViewWidget::paintOverlayBox(QPainter& p) {
    // A dark rounded box behind the spinner and the model's "Loading..." label.
    const QPointF c(width() / 2.0, height() / 2.0);
    // The box reaches 48 above the centre and 62 below it. The spinner sits 8 above the centre
    // with a radius of 18, so it ends 10 below the centre and the rest of the box is free for the
    // label.
    const QRectF box(c.x() - 65, c.y() - 48, 130, 110);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(box, 10, 10);
    const QPointF sc(c.x(), c.y() - 8);
    for (int i = 0; i < 12; ++i) {
        // How many steps ago this spoke was the bright one; adding 12 keeps the remainder from
        // going negative. At step 2, spoke 5 has age (2 - 5 + 12) % 12 = 9 and alpha 255 - 162 =
        // 93. The oldest, age 11, still shows at 57.
        const int age = (spinStep_ - i + 12) % 12;
        QColor col(255, 255, 255, 255 - age * 18);
        p.save();
        p.translate(sc);
        p.rotate(i * 30.0);
        p.setBrush(col);
        p.drawRoundedRect(QRectF(-1.6, -18, 3.2, 9), 1.6, 1.6);
        p.restore();
    }
}

// Twelve steps make a full turn, about one second at the 83 ms interval set in showEvent. Timers
// other than the spinner's go to the base class.
void ViewWidget::timerEvent(QTimerEvent* e) {
    if (e->timerId() != spin_.timerId()) return QFrame::timerEvent(e);
    spinStep_ = (spinStep_ + 1) % 12;
    update();
}

void ViewWidget::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (auto v = model(); v && v->kind() == ui::ViewKind::LoadingOverlay) spin_.start(83, this);
}

void ViewWidget::hideEvent(QHideEvent* e) {
    // A hidden overlay needs no ticks; showEvent starts them again.
    spin_.stop();
    QFrame::hideEvent(e);
}

// Finds the column at `x` and, if asked, its left edge and width. Columns without a width share
// the widget less 16 points, and the group is centred. In a widget 336 wide, two such columns get
// 160 each from x0 = 8, so x = 170 falls in the second, which starts at 168. Points beside the
// group count as the first or last column; -1 means there are no columns. paintPicker works out
// the same layout, and the two must agree or a tap would turn the wrong wheel.
int ViewWidget::pickerColumnAt(ui::View& v, double x, double* left, double* width) const {
    auto& picker = static_cast<ui::PickerView&>(v);
    const int n = picker.numberOfComponents();
    if (n == 0) return -1;
    std::vector<double> widths(static_cast<std::size_t>(n));
    double total = 0;
    for (int c = 0; c < n; ++c) {
        double w = picker.width(c);
        if (w <= 0) w = (this->width() - 16.0) / n;
        widths[static_cast<std::size_t>(c)] = w;
        total += w;
    }
    double x0 = (this->width() - total) / 2;
    for (int c = 0; c < n; ++c) {
        const double w = widths[static_cast<std::size_t>(c)];
        if (left) *left = x0;
        if (width) *width = w;
        if (x < x0 + w || c == n - 1) {
            if (x >= x0 || c == 0 || left) return c;
        }
        x0 += w;
    }
    return -1;
}

void ViewWidget::paintPicker(QPainter& p, ui::View& v) {
    auto& picker = static_cast<ui::PickerView&>(v);
    const int n = picker.numberOfComponents();
    const double h = height();
    if (n == 0) return;
    // One band crosses all the columns, so the first column's row height sets it; 32 stands in
    // where the model gives none.
    const double band = picker.rowHeight(0) > 0 ? picker.rowHeight(0) : 32;
    const double mid = h / 2;
    // The selection band: two hairlines, as on the phone's wheels.
    p.setPen(QPen(QColor(0, 0, 0, 45), 1));
    p.drawLine(QPointF(8, mid - band / 2), QPointF(width() - 8, mid - band / 2));
    p.drawLine(QPointF(8, mid + band / 2), QPointF(width() - 8, mid + band / 2));
    double total = 0;
    std::vector<double> widths;
    for (int c = 0; c < n; ++c) {
        double w = picker.width(c);
        if (w <= 0) w = (width() - 16.0) / n;
        widths.push_back(w);
        total += w;
    }
    double x0 = (width() - total) / 2;
    for (int c = 0; c < n; ++c) {
        const double w = widths[static_cast<std::size_t>(c)];
        const double rh = picker.rowHeight(c) > 0 ? picker.rowHeight(c) : 32;
        const int rows = picker.numberOfRowsInComponent(c);
        const int sel = picker.selectedRowInComponent(c);
        // Rows to visit on each side of the selected one: enough to fill half the height, plus one
        // for a row cut by the edge. With a height of 216 and rows of 32, ceil(108 / 32) + 1 = 5.
        const int reach = static_cast<int>(std::ceil(mid / rh)) + 1;
        for (int d = -reach; d <= reach; ++d) {
            const int row = sel + d;
            if (row < 0 || row >= rows) continue;
            // The top of the row, placed so that the selected one (d = 0) has its middle on the
            // centre line.
            const double y = mid + d * rh - rh / 2;
            // Rows fade and shrink away from the centre, like a wheel seen edge-on.
            const double fall = std::min(1.0, std::abs(d * rh) / mid);
            QFont f = toQFont(ui::Font::system(d == 0 ? 21 : 19));
            p.setFont(f);
            // The selected row is solid; the others lose alpha with distance. Two rows of 32 away
            // from a middle at 108, `fall` is 0.59 and alpha 61, and at the edge nothing is left.
            QColor col = d == 0 ? QColor(0x21, 0x21, 0x21) : QColor(0x21, 0x21, 0x21, static_cast<int>(150 * (1 - fall)));
            p.setPen(col);
            p.drawText(QRectF(x0, y, w, rh), Qt::AlignCenter, QString::fromStdString(picker.title(row, c)));
        }
        x0 += w;
    }
}

// Accepting the press makes Qt send the moves and the release here too. `pressPos_` stays put for
// telling a tap from a drag, while `lastPos_` follows the pointer for step-by-step scrolling.
void ViewWidget::mousePressEvent(QMouseEvent* e) {
    auto v = model();
    if (!v || !wantsPress(*v)) return e->ignore();
    pressed_ = true;
    dragging_ = false;
    pressPos_ = lastPos_ = e->position();
    e->accept();
}

void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
    auto v = model();
    if (!v || !pressed_) return e->ignore();
    const QPointF pos = e->position();
    // The distance is the sum of both axes, so 4 across and 3 down is already a drag. Once set,
    // the flag stays until the next press: moving back to the start does not make it a tap again.
    if (!dragging_ && (pos - pressPos_).manhattanLength() > kDragThreshold) dragging_ = true;
    // A picker is left alone during the drag; its turn is worked out in one go at the release.
    if (dragging_ && v->kind() != ui::ViewKind::PickerView) {
        if (auto scroll = enclosingScroll(*v)) scrollModel(*scroll, lastPos_.y() - pos.y());
    }
    lastPos_ = pos;
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    auto v = model();
    const bool wasPressed = pressed_;
    // Cleared ahead of every early return, so a release that finds no model cannot leave a press
    // behind.
    pressed_ = false;
    if (!v || !wasPressed) return e->ignore();
    const QPointF pos = e->position();
    if (v->kind() == ui::ViewKind::PickerView) {
        auto& picker = static_cast<ui::PickerView&>(*v);
        // The column comes from where the press began, so a drag that strays sideways still turns
        // the wheel it started on.
        const int c = pickerColumnAt(*v, pressPos_.x());
        if (c < 0) return;
        const double rh = picker.rowHeight(c) > 0 ? picker.rowHeight(c) : 32;
        const int sel = picker.selectedRowInComponent(c);
        // A drag turns by the distance travelled: 70 points up with rows of 32 is lround(2.19) = 2
        // rows forward. A tap brings the touched row to the centre: 40 points below the middle is
        // lround(1.25) = 1 row forward, and a tap within the selected row gives 0 and changes
        // nothing.
        const int steps = dragging_ ? static_cast<int>(std::lround((pressPos_.y() - pos.y()) / rh))
                                    : static_cast<int>(std::lround((pos.y() - height() / 2.0) / rh));
        if (steps != 0) picker.turn(c, std::max(0, sel + steps));
        return;
    }
    // A drag has already scrolled and must not also tap; likewise a release outside the widget,
    // tested next, cancels the tap.
    if (dragging_) return;
    if (!rect().contains(pos.toPoint())) return;
    if (v->hasTapHandler()) v->tap();
    else if (v->kind() == ui::ViewKind::TableViewCell) selectCell(*v);
}

void ViewWidget::wheelEvent(QWheelEvent* e) {
    auto v = model();
    if (!v) return e->ignore();
    // Pixel deltas are used as they come when the device sends them; otherwise a wheel notch, 120
    // units in Qt, counts as 40 points. The sign is turned because Qt reports scrolling down as
    // negative while the model's offset grows downwards: -120 becomes +40.
    const double dy = e->pixelDelta().isNull() ? -e->angleDelta().y() / 120.0 * 40 : -e->pixelDelta().y();
    if (v->kind() == ui::ViewKind::PickerView) {
        auto& picker = static_cast<ui::PickerView&>(*v);
        const int c = pickerColumnAt(*v, e->position().x());
        // One row for each event, whatever its size, and never above the first row.
        if (c >= 0 && dy != 0) picker.turn(c, std::max(0, picker.selectedRowInComponent(c) + (dy > 0 ? 1 : -1)));
        return e->accept();
    }
    // Accepted only if the offset changed. At the end of its range the event is ignored, so an
    // enclosing scroll view can go on with it.
    if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(v); scroll && scrollModel(*scroll, dy))
        return e->accept();
    e->ignore();
}

// False both when the model is not a scroll view and when it is already at that end.
bool ViewWidget::scrollBy(double dy) {
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(model());
    return scroll && scrollModel(*scroll, dy);
}

// ---- LabelWidget ----

LabelWidget::LabelWidget(QWidget* parent) : QLabel(parent) {}

void LabelWidget::paintEvent(QPaintEvent* e) {
    auto v = model();
    if (!v) return;
    {
        // This painter lives in its own block so that it is finished before QLabel::paintEvent
        // opens another on the same widget; Qt allows one active painter per device.
        QPainter p(this);
        paintViewBackground(p, *v, rect(), v->backgroundImage());
        // A label widget can stand for an image view in the model; then the picture is the whole
        // content and QLabel's drawing is skipped.
        if (auto* img = dynamic_cast<ui::ImageView*>(v.get())) {
            drawImage(p, img->imageName(), img->imageData(), rect(), img->contentMode(), img->rotation());
            return;
        }
    }
    QLabel::paintEvent(e);
}

void LabelWidget::mousePressEvent(QMouseEvent* e) {
    auto v = model();
    // The press must be accepted for the release, where the tap happens, to arrive here; without a
    // handler it goes on to the parent.
    if (v && v->hasTapHandler()) e->accept();
    else e->ignore();
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
    auto v = model();
    if (v && v->hasTapHandler() && rect().contains(e->position().toPoint())) v->tap();
    else e->ignore();
}

// ---- FieldWidget ----

FieldWidget::FieldWidget(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // textEdited is sent for the user's changes and not for setText, so text put in by refresh()
    // does not come back as an edit.
    connect(this, &QLineEdit::textEdited, this, &FieldWidget::edited);
    connect(this, &QLineEdit::returnPressed, this, &FieldWidget::returnPressed);
}

// The model hears of Return first and may move the focus itself. If it did not, the next field in
// the keyboard chain gets the focus, and after the last field the default button is clicked.
void FieldWidget::returnPressed() {
    auto f = field();
    if (!f) return;
    f->pressReturn();
    if (!hasFocus()) return;  // the screen moved on by itself
    const QList<QWidget*> chain = keyboardChain(window());
    // indexOf gives -1 when this field is not in the chain; `i` is then 0, the loop does not run
    // and the default button is next.
    for (qsizetype i = chain.indexOf(this) + 1; i > 0 && i < chain.size(); ++i) {
        if (dynamic_cast<FieldWidget*>(chain[i])) return chain[i]->setFocus(Qt::TabFocusReason);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(defaultButtonFor(this))) button->click();
}

void FieldWidget::keyPressEvent(QKeyEvent* e) {
    // Enter on the keypad as on the main keyboard.
    if (e->key() == Qt::Key_Enter && e->modifiers() == Qt::KeypadModifier) {
        // Called directly, and the key goes no further, so the base class cannot handle the same
        // Enter again.
        returnPressed();
        return;
    }
    // The field's own button, which Tab passes by.
    if (e->key() == kAccessoryKey && e->modifiers() == Qt::NoModifier) {
        // With no visible right view nothing is tapped, yet the key is still used up and does not
        // reach the line edit.
        if (auto f = field(); f && f->rightView() && !f->rightView()->isHidden()) f->rightView()->tap();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Null with no model or a model of another type; callers test for both at once.
std::shared_ptr<ui::TextField> FieldWidget::field() const { return std::dynamic_pointer_cast<ui::TextField>(model()); }

// Passes a user's edit to the model by comparing its text with the widget's new text, then shows
// whatever the model made of it.
void FieldWidget::edited(const QString& now) {
    auto f = field();
    if (!f || refreshing_) return;
    const QString before = QString::fromStdString(f->text());
    // The change as one replaced range (UTF-16 units, as the model counts them).
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), now.size());
    while (prefix < shorter && before[prefix] == now[prefix]) ++prefix;
    // The common end may not overlap the common start. From "11" to "111" the prefix takes both
    // characters, so the suffix must stay 0; the edit is then "1" inserted at 2, not a range of
    // negative length.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
    // What lies between the common ends is the replaced part: "12345" becoming "12945" has prefix
    // 2 and suffix 2, giving the range {2, 1} and the inserted text "9".
    const ui::TextRange range{static_cast<std::size_t>(prefix),
                              static_cast<std::size_t>(before.size() - prefix - suffix)};
    const QString inserted = now.mid(prefix, now.size() - prefix - suffix);
    f->edit(range, inserted.toStdString());
    // The model's value wins: a refused or reformatted edit shows what the model holds.
    const QString shown = QString::fromStdString(f->text());
    if (shown != text()) {
        // The cursor is kept by its distance from the end, which survives characters added in
        // front of it. With "12945" and the cursor after the 9, the distance is 2; if the model
        // shows "12,945", the cursor goes to 6 - 2 = 4, again after the 9. The clamp below covers
        // a shown text shorter than that distance.
        const qsizetype fromEnd = now.size() - cursorPosition();
        refreshing_ = true;
        setText(shown);
        setCursorPosition(static_cast<int>(std::max<qsizetype>(0, shown.size() - fromEnd)));
        refreshing_ = false;
    }
}

// Copies the model's state into the line edit. The flag is up throughout, so edited() ignores
// anything these setters might set off.
void FieldWidget::refresh() {
    auto f = field();
    if (!f) return;
    refreshing_ = true;
    const QString t = QString::fromStdString(f->text());
    // Set only when different: setText moves the cursor to the end and drops the selection and
    // undo history.
    if (t != text()) setText(t);
    setPlaceholderText(QString::fromStdString(f->placeholder()));
    setEchoMode(f->isSecureTextEntry() ? QLineEdit::Password : QLineEdit::Normal);
    setFont(toQFont(f->font()));
    setAlignment(toQt(f->alignment()));
    QPalette pal = palette();
    // The line edit's own base must be clear, or it would cover the background that paintEvent
    // draws first.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, toQColor(f->textColor()));
    pal.setColor(QPalette::PlaceholderText, QColor(0xA8, 0xAD, 0xB3));
    pal.setColor(QPalette::Highlight, QColor(0x00, 0x69, 0x5C, 90));
    setPalette(pal);
    const bool framed = !f->backgroundImage().empty() || f->borderWidth() > 0;
    int right = 0;
    // Text stops short of a visible right view. In a framed field with one 24 wide, the right
    // margin is 24 + 4 + 6 = 34.
    if (const auto& rv = f->rightView(); rv && !rv->isHidden()) right = static_cast<int>(rv->frame().width()) + 4;
    setTextMargins(framed ? 10 : 0, 0, right + (framed ? 6 : 0), 0);
    // A password shown in the clear ("Hiện mật khẩu") is still not for the keyboard to learn.
    if (f->isSecureTextEntry()) password_ = f;
    // `password_` remembers which model field was once secure, not just that one was. The mark
    // lasts while that field's text is revealed, and does not pass to another field bound to this
    // widget.
    setInputMethodHints(inputHintsOf(f->keyboardType(), password_.lock() == f, f->isSecureTextEntry()));
    refreshing_ = false;
    update();
}

void FieldWidget::paintEvent(QPaintEvent* e) {
    if (auto v = model()) {
        QPainter p(this);
        // Touch margins enlarge the tap target only; the visible box leaves them out. The painter
        // ends with this block, before QLineEdit starts its own.
        paintViewBackground(p, *v, rect().marginsRemoved(touchMargins()), v->backgroundImage());
    }
    QLineEdit::paintEvent(e);
}

void FieldWidget::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    auto f = field();
    // Already first responder means the model asked for this focus, so it is not asked again.
    if (!f || f->isFirstResponder()) return;
    // A window coming to the front focuses its first field; on the phone no keyboard comes up then.
    if (e->reason() == Qt::ActiveWindowFocusReason || !f->becomeFirstResponder()) clearFocus();
}

void FieldWidget::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = fieldMenu(*this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void FieldWidget::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Switching windows or opening a menu keeps the keyboard, as on the phone.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    // If the model has already resigned and that is what took the focus away, it is not told a
    // second time.
    if (auto f = field(); f && f->isFirstResponder()) f->resignFirstResponder();
}

// ---- ButtonWidget ----

ButtonWidget::ButtonWidget(QWidget* parent) : QAbstractButton(parent) {
    // Reached with Tab, not taken by a click: a tap on the phone leaves the keyboard where it is.
    setFocusPolicy(Qt::TabFocus);
    // The model is looked up when the signal comes, not captured, so the button follows whatever
    // model it is bound to at that moment.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(model())) b->setHighlighted(true);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(model())) b->setHighlighted(false);
    });
    // Mouse clicks, Enter and click() from a field's Return all end here. Qt sends released before
    // clicked, so the highlight is off by the time the tap runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(model())) b->tap();
    });
}

void ButtonWidget::setDefaultMarked(bool marked) {
    if (defaultMarked_ == marked) return;
    defaultMarked_ = marked;
    update();
}

void ButtonWidget::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    // Asks for a repaint, in which paintEvent tests showsEnterRing() again.
    update();
}

void ButtonWidget::focusOutEvent(QFocusEvent* e) {
    QAbstractButton::focusOutEvent(e);
    update();
}

void ButtonWidget::paintEnterRing(QPainter& p, const QRect& box, const ui::Button& b) {
    // Around the button where its tap target leaves room, else just inside its edge; white on a
    // dark fill, the accent colour on a light one.
    const QMargins& m = touchMargins();
    // The narrowest side decides: margins of 10, 10, 3 and 3 leave no room for a gap of 4, so the
    // ring goes inside.
    const bool outside = std::min({m.left(), m.top(), m.right(), m.bottom()}) >= kEnterRingGap;
    const QRectF ring =
        outside ? QRectF(box).adjusted(-kEnterRingGap, -kEnterRingGap, kEnterRingGap, kEnterRingGap)
                : QRectF(box).adjusted(kEnterRingGap, kEnterRingGap, -kEnterRingGap, -kEnterRingGap);
    const ui::Color& own = b.backgroundColor();
    // An inner ring lies on the button's own fill if that is mostly opaque; otherwise, and for an
    // outer ring, the colour behind the button counts.
    const ui::Color fill = !outside && own.alpha > 0.5 ? own : backdropOf(b);
    // Weighted by how bright the eye finds each channel, taken as 0 to 1. A fill of the accent
    // colour gives about 0.28, which is dark, so its ring is white.
    const double lightness = 0.299 * fill.red + 0.587 * fill.green + 0.114 * fill.blue;
    const bool darkFill = lightness < 0.6;
    // The corner follows the ring outwards or inwards: a radius of 8 becomes 12 outside and 4
    // inside, and one of 2 becomes 0 inside.
    const double radius = std::max(0.0, b.cornerRadius() + (outside ? kEnterRingGap : -kEnterRingGap));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(darkFill ? QColor(Qt::white) : accent(), 2));
    // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the stroke within
    // the ring's rectangle and so within the margins.
    p.drawRoundedRect(ring.adjusted(1, 1, -1, -1), radius, radius);
}

void ButtonWidget::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // click() sends the same signals as the mouse, so the highlight and tap handlers run;
        // other keys keep Qt's handling.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ButtonWidget::paintEvent(QPaintEvent*) {
    auto b = std::dynamic_pointer_cast<ui::Button>(model());
    if (!b) return;
    QPainter p(this);
    const QRect box = rect().marginsRemoved(touchMargins());
    const ui::ControlState state = b->state();
    // The image for the current state is preferred, then the normal state's, then the plain view
    // background.
    std::string bg = b->backgroundImage(state);
    if (bg.empty()) bg = b->backgroundImage(ui::ControlState::Normal);
    if (bg.empty()) bg = b->backgroundImage();
    // Painted before the opacity and rotation below are set, so the background neither fades nor
    // turns with the content.
    paintViewBackground(p, *b, box, bg);

    // Pressed or disabled without an image of their own: the content fades, as on the phone.
    if (state == ui::ControlState::Highlighted && b->image(state).empty()) p.setOpacity(0.45);
    if (state == ui::ControlState::Disabled && b->image(state).empty()) p.setOpacity(0.4);
    if (b->rotation() != 0) {
        // The model's angle is in radians and Qt's in degrees. Moving the origin to the centre and
        // back makes the content turn about the middle of the box, not its corner.
        p.translate(box.center());
        p.rotate(b->rotation() * 180.0 / M_PI);
        p.translate(-box.center());
    }
    const ui::EdgeInsets& in = b->imageInsets();
    const QRectF content = QRectF(box).adjusted(in.left, in.top, -in.right, -in.bottom);
    const std::string image = b->currentImage();
    const QString title = QString::fromStdString(b->currentTitle());
    const QColor titleColor = toQColor(b->currentTitleColor());
    const QFont font = toQFont(b->font());
    const QFontMetricsF fm(font);
    const double titleW = title.isEmpty() ? 0 : fm.horizontalAdvance(title);

    QSizeF imgSize;
    if (hasImage(image)) {
        imgSize = imageSize(image);
        // Images are only made smaller, with their proportions kept: 40 by 20 in a content area of
        // 30 by 30 becomes 30 by 15.
        if (imgSize.width() > content.width() || imgSize.height() > content.height())
            imgSize = imgSize.scaled(content.size(), Qt::KeepAspectRatio);
    }
    const double gap = (!imgSize.isEmpty() && titleW > 0) ? 6 : 0;
    // Image, gap and title are centred as one group. An image 20 wide and a title of 60 make 86;
    // around a centre of 100 the image starts at 57 and the title at 83. Without an image this
    // width is not used, as the title is then centred in the box.
    const double groupW = imgSize.width() + gap + titleW;
    double x = content.center().x() - groupW / 2;
    if (!imgSize.isEmpty()) {
        // Tab icons are templates, drawn in the tab's colour.
        std::optional<QColor> tint;
        if (auto s = b->superview(); s && s->kind() == ui::ViewKind::TabBar) tint = titleColor;
        const QRectF r(x, content.center().y() - imgSize.height() / 2, imgSize.width(), imgSize.height());
        // The rectangle already has the image's proportions, so filling it does not distort the
        // picture.
        drawImage(p, image, {}, r, ui::ContentMode::ScaleToFill, 0, tint);
        x += imgSize.width() + gap;
    }
    if (titleW > 0) {
        const ui::Offset& off = b->titleOffset();
        p.setFont(font);
        p.setPen(titleColor);
        // A title alone is centred in the whole box, whatever the image insets; beside an image it
        // gets a strip of its own width plus one point.
        const QRectF r = titleW > 0 && imgSize.isEmpty()
                             ? QRectF(box).translated(off.horizontal, off.vertical)
                             : QRectF(x, box.y(), titleW + 1, box.height()).translated(off.horizontal, off.vertical);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, title);
    }
    // Ended before the ring's painter opens on the same widget. The new one also starts without
    // this one's opacity and rotation, so the ring stays upright and at full strength.
    p.end();
    if (showsEnterRing()) {
        QPainter ring(this);
        paintEnterRing(ring, box, *b);
    }
}

}  // namespace desktop
