#pragma once
// The widgets that draw model views, one class per behaviour: a generic view (plain views,
// images, pickers, scroll areas, bars, overlays, toasts, alerts), a label, a text field and a
// button. Each draws the model's current values and sends a person's input back to the model;
// the Renderer creates them (directly or through the layout loader) and keeps them in step.

#include <QAbstractButton>
#include <QFrame>
#include <QBasicTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "toolkit/View.h"

namespace ui {
class Button;
class TextField;
}

namespace desktop {

// What all four have: the model view they draw.
class ModelBinding {
public:
    virtual ~ModelBinding() = default;
    void bindModel(const std::shared_ptr<ui::View>& view) { model_ = view; }
    std::shared_ptr<ui::View> model() const { return model_.lock(); }
    // How far the widget reaches beyond the model's frame so that a finger finds it; the
    // model's frame is drawn inside.
    const QMargins& touchMargins() const { return touchMargins_; }
    void setTouchMargins(const QMargins& m) { touchMargins_ = m; }

private:
    std::weak_ptr<ui::View> model_;
    QMargins touchMargins_;
};

ModelBinding* bindingOf(QWidget* w);

// The objectName of the ring a focused table row wears (a widget of the front end's own).
inline constexpr const char* kFocusRingName = "focusRing";

// A QFrame, so that the frame properties of plain widgets in layout files load.
class ViewWidget : public QFrame, public ModelBinding {
    Q_OBJECT

public:
    explicit ViewWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    // A table row reached with Tab: Enter or Space opens it, as a tap does.
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintPicker(QPainter& p, ui::View& v);
    void paintOverlayBox(QPainter& p);
    int pickerColumnAt(ui::View& v, double x, double* left = nullptr, double* width = nullptr) const;
    bool scrollBy(double dy);

    QPointF pressPos_;
    QPointF lastPos_;
    bool pressed_ = false;
    bool dragging_ = false;
    QBasicTimer spin_;
    int spinStep_ = 0;
    QPointer<QWidget> ring_;  // while a table row has the focus
};

class LabelWidget : public QLabel, public ModelBinding {
    Q_OBJECT

public:
    explicit LabelWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

class FieldWidget : public QLineEdit, public ModelBinding {
    Q_OBJECT

public:
    explicit FieldWidget(QWidget* parent = nullptr);
    // Shows the model's text, placeholder, secure entry, colours and margins.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void edited(const QString& now);
    // Return: the screen's own answer, then the next field, or after the last one the form's
    // default button.
    void returnPressed();
    std::shared_ptr<ui::TextField> field() const;
    bool refreshing_ = false;
    std::weak_ptr<ui::TextField> password_;  // the model, once it has hidden its text
};

class ButtonWidget : public QAbstractButton, public ModelBinding {
    Q_OBJECT

public:
    explicit ButtonWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }
    // The button Enter presses from the field being typed in (its form's default button): it
    // wears the same ring as a button that has the focus.
    void setDefaultMarked(bool marked);
    bool isDefaultMarked() const { return defaultMarked_; }
    // Whether the ring is drawn now: the focus or the default marker.
    bool showsEnterRing() const { return defaultMarked_ || hasFocus(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void paintEnterRing(QPainter& p, const QRect& box, const ui::Button& b);
    bool defaultMarked_ = false;
};

}  // namespace desktop
