/*
 * Works out keyboard and screen-reader behaviour from the model views behind the Qt widgets. The
 * naming functions read model views only, while the focus functions start from widgets and reach
 * the model through their bindings. keyboardChain() is where the two kinds of screen meet: with a
 * modal layer open it hands over to ModalKeyboard, otherwise it filters and sorts the widgets of
 * the window. defaultButtonFor() chooses from that same chain, so under an open layer only the
 * layer's buttons are candidates. ModalKeyboard watches its layer's events to take the focus on
 * show and hand it back on hide.
 */
#include "desktop/Accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>

#include "desktop/ModelWidgets.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/PickerView.h"
#include "toolkit/TableViewCell.h"
#include "toolkit/TextField.h"

namespace desktop {

namespace {

// Buttons that show only a picture are named after what they do.
const std::map<std::string, const char*>& imageNames() {
    // Keys must equal the model's image name exactly. The value tells the action, not the state:
    // ic_hidden_pass reads as "show the password".
    static const std::map<std::string, const char*> names = {
        {"btn_back", "Quay lại"},
        {"ic_contact", "Chọn từ danh bạ"},
        {"ic_hidden_pass", "Hiện mật khẩu"},
        {"ic_show_pass", "Ẩn mật khẩu"},
        {"ic_calendar", "Chọn ngày"},
        {"ic_arrow_down", "Mở danh sách"},
        {"ic_history", "Lịch sử giao dịch"},
        {"ic_capture", "Thanh toán"},
        {"ic_user", "Thông tin tài khoản"},
    };
    return names;
}

// Views made in code that a tap acts on, named after what the tap does.
const std::map<std::string, const char*>& tappedViewNames() {
    // Looked up by objectName, and only after the cases for buttons, fields, labels, images and
    // pickers have returned, so an entry for one of those has no effect.
    static const std::map<std::string, const char*> names = {
        {"popupBackground", "Đóng"},
    };
    return names;
}

// Trimming makes a text of blanks only come out empty, so the isEmpty() tests of the callers treat
// it as no text.
QString q(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// A picker says what its wheels show: the selected row of each.
QString pickedOf(const ui::PickerView& picker) {
    QStringList parts;
    for (int c = 0; c < picker.numberOfComponents(); ++c) {
        const int row = picker.selectedRowInComponent(c);
        // A wheel whose selection is outside its rows adds no part, and so no stray separator:
        // "05", nothing and "2024" give "05 / 2024".
        if (row >= 0 && row < picker.numberOfRowsInComponent(c)) parts << q(picker.title(row, c));
    }
    return parts.join(QStringLiteral(" / "));
}

QString imageName(const std::string& image) {
    auto it = imageNames().find(image);
    return it == imageNames().end() ? QString() : QString::fromUtf8(it->second);
}

// The caption of a field: a label of its superview on the same line to its left, or just above
// it and overlapping it horizontally; the nearest one.
QString captionOf(const ui::View& field) {
    auto parent = field.superview();
    if (!parent) return {};
    const ui::Rect f = field.frame();
    QString best;
    // Stands for "no match": a label that passes neither test below keeps this distance and fails
    // the strict comparison. On a tie the earlier subview stays.
    double bestDistance = 1e9;
    for (const auto& s : parent->subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(s);
        if (!label || label->isHidden() || q(label->text()).isEmpty()) continue;
        const ui::Rect l = label->frame();
        const double midY = l.y() + l.height() / 2;
        double distance = 1e9;
        // On the left: the label's middle lies within the field's height and its right edge goes
        // at most 4 past the field's left edge. For a field at x 100, y 50, height 40 and a label
        // at x 10, y 60, 80 by 20, the middle is 70 and the right edge 90, so the distance is 10.
        if (midY >= f.y() && midY <= f.y() + f.height() && l.x() + l.width() <= f.x() + 4) {
            // Above: the label's bottom is at most 32 over the field's top or 4 below it, and the
            // two share some horizontal extent. With the field's top at 50 and the label's bottom
            // at 44 the distance is 6, which beats a label 10 to the left.
            distance = f.x() - (l.x() + l.width());
        } else if (l.y() + l.height() <= f.y() + 4 && f.y() - (l.y() + l.height()) <= 32 &&
                   l.x() < f.x() + f.width() && l.x() + l.width() > f.x()) {
            distance = f.y() - (l.y() + l.height());
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q(label->text());
        }
    }
    return best;
}

// The text of a label the view lies over (a plain button laid over its caption).
QString coveredText(const ui::View& view) {
    auto parent = view.superview();
    if (!parent) return {};
    const ui::Rect b = view.frame();
    for (const auto& s : parent->subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(s);
        if (!label || label->isHidden() || q(label->text()).isEmpty()) continue;
        const ui::Rect l = label->frame();
        // Siblings share their superview's coordinates, so the frames compare directly. The
        // comparisons are strict: rectangles that only touch do not overlap. The first overlapping
        // label in subview order wins, not the one covered most.
        if (l.x() < b.x() + b.width() && b.x() < l.x() + l.width() && l.y() < b.y() + b.height() &&
            b.y() < l.y() + l.height())
            return q(label->text());
    }
    return {};
}

QString textsOf(ui::View& view) {
    QStringList parts;
    view.visit([&](ui::View& v) {
        if (auto* label = dynamic_cast<ui::Label*>(&v); label && !label->isHidden() && !q(label->text()).isEmpty())
            parts << q(label->text());
    });
    return parts.join(QStringLiteral(", "));
}

// Near-white counts as no fill: 0.96 in all three channels is white, while 1, 1, 0.9 is a colour.
// A colour also needs an alpha above 0.5, but a background image is enough by itself.
bool filled(const ui::Button& b) {
    const ui::Color& c = b.backgroundColor();
    const bool white = c.red > 0.95 && c.green > 0.95 && c.blue > 0.95;
    return (c.alpha > 0.5 && !white) || !b.backgroundImage(ui::ControlState::Normal).empty() ||
           !b.backgroundImage().empty();
}

// The screen or page a view belongs to: the nearest view read from a layout file.
const ui::View* formOf(const ui::View& view) {
    const ui::View* form = &view;
    // The test comes before the step up, so a view that has a layout name is its own form. Without
    // any layout name on the way the topmost ancestor is returned, never null.
    for (auto s = view.superview(); s; s = s->superview()) {
        if (!form->layoutName().empty()) break;
        form = s.get();
    }
    return form;
}

}  // namespace

bool isActionable(const ui::View& view) {
    // The listed kinds count even without a handler, hidden or disabled; callers that care about
    // that test it themselves.
    switch (view.kind()) {
        case ui::ViewKind::Button:
        case ui::ViewKind::TextField:
        case ui::ViewKind::TableViewCell:
        case ui::ViewKind::PickerView:
            return true;
        default:
            return view.hasTapHandler();
    }
}

bool isFieldAccessory(const ui::View& view) {
    auto field = std::dynamic_pointer_cast<ui::TextField>(view.superview());
    // Compares identity with the direct superview's right view, so something nested deeper inside
    // that right view is not an accessory.
    return field && field->rightView().get() == &view;
}

QString accessoryHintOf(const ui::TextField& field) {
    const auto& accessory = field.rightView();
    // An accessory that is hidden, does nothing or has no name gives no hint, since a key alone
    // would tell the listener nothing. With a contacts picture the result is "F4: Chọn từ danh
    // bạ".
    if (!accessory || accessory->isHidden() || !isActionable(*accessory)) return {};
    const QString name = accessibleNameOf(*accessory);
    if (name.isEmpty()) return {};
    return QStringLiteral("%1: %2").arg(QKeySequence(kAccessoryKey).toString(QKeySequence::NativeText), name);
}

QString accessibleNameOf(const ui::View& view) {
    // Labels and images get past this only when they have a tap handler, so plain text and
    // decoration stay unnamed here.
    if (!isActionable(view)) return {};
    if (auto* b = dynamic_cast<const ui::Button*>(&view)) {
        // From the most to the least specific: the title of the current state, then the Normal
        // one, then the pictures in the same order. A picture missing from imageNames() does not
        // end the search; the label under the button is tried last.
        if (QString t = q(b->currentTitle()); !t.isEmpty()) return t;
        if (QString t = q(b->title(ui::ControlState::Normal)); !t.isEmpty()) return t;
        if (QString n = imageName(b->currentImage()); !n.isEmpty()) return n;
        if (QString n = imageName(b->image(ui::ControlState::Normal)); !n.isEmpty()) return n;
        return coveredText(view);
    }
    if (auto* f = dynamic_cast<const ui::TextField*>(&view)) {
        // captionOf() sees only labels that are siblings of the field. A field wrapped in a
        // container of its own therefore falls back to its placeholder.
        if (QString c = captionOf(view); !c.isEmpty()) return c;
        return q(f->placeholder());
    }
    if (auto* l = dynamic_cast<const ui::Label*>(&view)) return q(l->text());
    if (auto* i = dynamic_cast<const ui::ImageView*>(&view)) return imageName(i->imageName());
    if (auto* p = dynamic_cast<const ui::PickerView*>(&view)) return pickedOf(*p);
    if (auto it = tappedViewNames().find(view.objectName()); it != tappedViewNames().end())
        return QString::fromUtf8(it->second);
    // visit() needs a non-const view; textsOf() only reads through it.
    return textsOf(const_cast<ui::View&>(view));
}

Qt::InputMethodHints inputHintsOf(ui::KeyboardType keyboard, bool password, bool hidden) {
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (keyboard) {
        case ui::KeyboardType::NumberPad:
        case ui::KeyboardType::DecimalPad:
        case ui::KeyboardType::PhonePad:
            hints |= Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
            break;
        case ui::KeyboardType::EmailAddress:
            hints |= Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
            break;
        case ui::KeyboardType::URL:
            hints |= Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
            break;
        default:
            break;
    }
    // Added to the hints of the keyboard type, not in place of them: a password on a number pad
    // keeps digits only and gains the password hints. `hidden` is separate, so showing the
    // password in the clear drops only ImhHiddenText.
    if (password) hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (hidden) hints |= Qt::ImhHiddenText;
    return hints;
}

namespace {

// Whether the widget draws a control of a navigation or tab bar.
bool onABar(QWidget* w) {
    auto* binding = bindingOf(w);
    // Starts at the widget's own model view and goes up; a widget without a binding is never on a
    // bar.
    for (auto v = binding ? binding->model() : nullptr; v; v = v->superview())
        if (v->kind() == ui::ViewKind::NavigationBar || v->kind() == ui::ViewKind::TabBar) return true;
    return false;
}

// `widgets` in the order of the layout on `window`: rows (tops within a few pixels) top to
// bottom, left to right within a row; the screen's own controls first, those of its bars (the
// back arrow, the tabs) after them.
QList<QWidget*> inLayoutOrder(QWidget* window, const QList<QWidget*>& widgets) {
    struct Entry {
        QWidget* widget;
        QPoint at;
        bool bar;
    };
    std::vector<Entry> entries;
    // Positions are taken in window coordinates, because the widgets have different parents and
    // their own pos() values would not compare.
    for (QWidget* w : widgets) entries.push_back({w, w->mapTo(window, QPoint(0, 0)), onABar(w)});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // True when only b is on a bar, which puts all controls of the screen ahead of the bars
        // whatever their height on the window.
        if (a.bar != b.bar) return b.bar;
        if (std::abs(a.at.y() - b.at.y()) > 8) return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QList<QWidget*> ordered;
    for (const auto& e : entries) ordered << e.widget;
    return ordered;
}

// A widget of the screen that a keyboard reaches: a model field or button that a touch can
// reach and that takes the focus from Tab (a field's own button has a key instead), or a button
// of the front end's own that takes the focus from Tab.
bool reachable(QWidget* w, QWidget* window) {
    // isVisibleTo() asks whether the widget would show with the window, so the chain can be worked
    // out before the window itself is on screen.
    if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) return false;
    if (dynamic_cast<FieldWidget*>(w) || dynamic_cast<ButtonWidget*>(w)) {
        auto model = bindingOf(w)->model();
        return model && model->canReceiveTouches();
    }
    // Only table rows count among plain views. Another view with a tap handler has an accessible
    // name but no place in the Tab order.
    if (auto* row = dynamic_cast<ViewWidget*>(w)) {
        auto model = row->model();
        return model && model->kind() == ui::ViewKind::TableViewCell && model->canReceiveTouches();
    }
    return qobject_cast<QAbstractButton*>(w) && !bindingOf(w);
}

}  // namespace

QList<QWidget*> keyboardChain(QWidget* window) {
    if (!window) return {};
    // An open layer wins even if it has no enabled button: the chain is then empty rather than
    // leading to controls underneath.
    if (QWidget* layer = ModalKeyboard::openLayer(window)) return ModalKeyboard::buttonsOf(layer);
    QList<QWidget*> widgets;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (reachable(w, window)) widgets << w;
    return inLayoutOrder(window, widgets);
}

// Being the layer's child gives it the layer's lifetime and is also how openLayer() and
// holdsFocus() recognise a modal layer.
ModalKeyboard::ModalKeyboard(QWidget* layer) : QObject(layer) { layer->installEventFilter(this); }

// The cast holds because the constructor takes nothing but a QWidget as parent, so this object
// must not be moved to another kind of parent.
QWidget* ModalKeyboard::layer() const { return static_cast<QWidget*>(parent()); }

QList<QWidget*> ModalKeyboard::buttonsOf(QWidget* layer) {
    QList<QWidget*> buttons;
    // Visibility is asked relative to the layer, so the list is also right while the layer is
    // still hidden. Unlike reachable(), this does not look at the focus policy.
    for (QAbstractButton* b : layer->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(layer) && b->isEnabled()) buttons << b;
    return inLayoutOrder(layer->window(), buttons);
}

QWidget* ModalKeyboard::openLayer(QWidget* window) {
    QWidget* open = nullptr;
    // With several layers open the last one found wins.
    for (ModalKeyboard* k : window->findChildren<ModalKeyboard*>())
        if (k->layer()->isVisibleTo(window)) open = k->layer();
    return open;
}

bool ModalKeyboard::holdsFocus() {
    QWidget* focused = QApplication::focusWidget();
    // Climbs from the focused widget to the nearest one that owns a ModalKeyboard. The search must
    // stay with direct children: a deep one would match the window itself whenever it contains a
    // layer.
    for (QWidget* w = focused; w; w = w->parentWidget())
        if (w->findChild<ModalKeyboard*>(QString(), Qt::FindDirectChildrenOnly)) return w->isVisible();
    return false;
}

bool ModalKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != layer()) return false;
    switch (event->type()) {
        case QEvent::Show: {
            QWidget* was = QApplication::focusWidget();
            // Recorded before the focus moves below. A widget inside the layer or in another
            // window is not remembered, as it is no place to return to.
            if (was && was->window() == layer()->window() && !layer()->isAncestorOf(was)) focusBefore_ = was;
            // A popup's focus reason: the field that loses the focus keeps its keyboard.
            if (const QList<QWidget*> b = buttonsOf(layer()); !b.isEmpty()) b.front()->setFocus(Qt::PopupFocusReason);
            break;
        }
        case QEvent::Hide: {
            QWidget* focused = QApplication::focusWidget();
            // Focus that has already left the layer is left alone. Otherwise it must be placed
            // now, because Qt passes the focus of a widget being hidden on to the next one in its
            // chain.
            if (!focused || !layer()->isAncestorOf(focused)) break;
            // Never on to the next field, which would start typing there.
            QWidget* back = nullptr;
            // The model decides first: the first responder may have changed while the layer was
            // open, for example when the answer to it led to another field.
            for (auto* f : layer()->window()->findChildren<FieldWidget*>()) {
                auto field = std::dynamic_pointer_cast<ui::TextField>(f->model());
                if (field && field->isFirstResponder() && f->isVisible()) back = f;
            }
            // A remembered field that is no longer first responder is refused, since focusing it
            // would start typing there. The QPointer is null if the widget was deleted in the
            // meantime.
            if (!back && focusBefore_ && !dynamic_cast<FieldWidget*>(focusBefore_.data()) &&
                focusBefore_->isVisible() && focusBefore_->isEnabled())
                back = focusBefore_;
            if (back) back->setFocus(Qt::PopupFocusReason);
            else focused->clearFocus();
            break;
        }
        case QEvent::KeyPress: {
            // What the focused button left unanswered comes up to the layer.
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button && layer()->isAncestorOf(button)) {
                button->click();
                // Handled here, so the key does not travel on to the layer's parents.
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

QWidget* defaultButtonFor(QWidget* field) {
    auto* binding = bindingOf(field);
    auto model = binding ? binding->model() : nullptr;
    if (!model) return nullptr;
    const ui::View* form = formOf(*model);
    QWidget* best = nullptr;
    double bestArea = 0;
    // Window coordinates, since the field and the buttons usually have different parents.
    const int fieldTop = field->mapTo(field->window(), QPoint(0, 0)).y();
    for (QWidget* w : keyboardChain(field->window())) {
        auto* bw = dynamic_cast<ButtonWidget*>(w);
        auto button = bw ? std::dynamic_pointer_cast<ui::Button>(bw->model()) : nullptr;
        if (!button || formOf(*button) != form || !filled(*button)) continue;
        // Compares tops, so a button on the same line as the field still qualifies.
        if (w->mapTo(w->window(), QPoint(0, 0)).y() < fieldTop) continue;
        const double area = button->frame().width() * button->frame().height();
        // Strictly larger, starting from 0: a button without area never wins, and between equals
        // the earlier one in the Tab order stays. A 300 by 44 button (13200) beats one of 120 by
        // 44 (5280).
        if (area > bestArea) {
            bestArea = area;
            best = w;
        }
    }
    return best;
}

}  // namespace desktop
