#pragma once
// The box of an alert on screen: title, message and the alert's buttons, centred over the
// alert's dimmed view. A tap on a button is the person's tap on the model alert. While it is on
// screen the keyboard is the alert's: it takes the focus (its first button) and gives it back
// when it goes; Tab stays among its buttons and Enter presses the focused one.


#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace ui {
class AlertView;
}

namespace desktop {

class AlertBox : public QWidget {
    Q_OBJECT

public:
    AlertBox(std::shared_ptr<ui::AlertView> alert, QWidget* parent);
    // Rebuilds from the model (buttons added) and centres itself in the parent.
    void rebuild();
    // Its buttons, in the order they are laid out.
    QList<QWidget*> buttons() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<ui::AlertView> alert_;
    // Where the focus was before the alert took it.
    QPointer<QWidget> focusBefore_;
};

}  // namespace desktop
