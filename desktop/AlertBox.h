#pragma once
// The box of an alert on screen: title, message and the alert's buttons, centred over the
// alert's dimmed view. A tap on a button is the person's tap on the model alert. It is modal:
// while it is on screen the keyboard is its own (ModalKeyboard).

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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::weak_ptr<ui::AlertView> alert_;
};

}  // namespace desktop
