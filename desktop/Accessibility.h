#pragma once
// What the front end tells assistive technology and the on-screen keyboard about model views,
// worked out from the model alone (no screen has code for it): accessible names, input-method
// hints, the Tab order, the default button of a form and the smallest tap target.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "toolkit/TextField.h"
#include "toolkit/View.h"

class QWidget;

namespace desktop {

// Nothing a finger taps is smaller than this, in either direction (logical pixels).
inline constexpr int kMinTapTarget = 44;

// Whether a person acts on the view: buttons, fields, table rows, pickers and views with a tap
// handler.
bool isActionable(const ui::View& view);
// A field's own button (its right view: contacts, show the password). It never takes the focus,
// so typing always stays in the field; the field presses it with kAccessoryKey.
bool isFieldAccessory(const ui::View& view);
inline constexpr Qt::Key kAccessoryKey = Qt::Key_F4;
// What a field tells a screen reader beside its name: which key presses its button ("" if none).
QString accessoryHintOf(const ui::TextField& field);

// The name a screen reader says: a control's title, a field's caption (the label on its left or
// just above it) or else its placeholder, an image button's own name ("Quay lại" for back), a
// picker's selected rows, a row's texts, what a tap on a view made in code does ("Đóng" for a
// popup's dimmed background). "" for views nobody acts on.
QString accessibleNameOf(const ui::View& view);
// What the on-screen keyboard is told: digits for numbers, phone numbers and codes, no
// prediction and no learning for passwords, hidden ones (`hidden`) or shown in the clear.
Qt::InputMethodHints inputHintsOf(ui::KeyboardType keyboard, bool password, bool hidden);

// The widgets a keyboard reaches in `window`, in the order of the layout on screen (rows top to
// bottom, left to right within a row): visible fields, buttons and table rows that a touch can
// reach, or
// while a modal layer is open (an alert, the contact picker), that layer's buttons only.
QList<QWidget*> keyboardChain(QWidget* window);

// The keyboard of a modal layer over the screen (an alert's box, the contact picker), made as
// the layer's child: while the layer shows, the focus is on one of its buttons (the first one
// when it opens), Tab goes round them and Enter presses the focused one. A field typed in
// before keeps its keyboard for later: when the layer goes, the focus goes back to the field
// that takes the typing then, else to where it was, else nowhere.
class ModalKeyboard : public QObject {
    Q_OBJECT

public:
    explicit ModalKeyboard(QWidget* layer);
    // The layer's visible, enabled buttons in the order of the layout.
    static QList<QWidget*> buttonsOf(QWidget* layer);
    // The open layer of `window` (null when none).
    static QWidget* openLayer(QWidget* window);
    // Whether the focus is in an open layer now.
    static bool holdsFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* layer() const;
    QPointer<QWidget> focusBefore_;
};

// The button Enter presses in the form of `field` (its screen or page): the largest filled
// button below the field; null when there is none.
QWidget* defaultButtonFor(QWidget* field);

}  // namespace desktop
