#pragma once
// The application's window on the desktop: a phone-sized screen (the model window's size in
// points) that renders the model window, takes Escape or a swipe from the left edge as "back",
// shakes briefly when the device vibrates, and shows the contact picker when one is presented.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "toolkit/Observable.h"

namespace ui {
class Window;
}

namespace desktop {

class ArrivalFocus;
class Renderer;
class ContactPickerPanel;

class PhoneWindow : public QWidget {
    Q_OBJECT

public:
    explicit PhoneWindow(QWidget* parent = nullptr);
    ~PhoneWindow() override;

    // Shows this model window (the application's, once it has launched).
    void setModelWindow(std::shared_ptr<ui::Window> window);
    const std::shared_ptr<ui::Window>& modelWindow() const { return window_; }
    Renderer& renderer() { return *renderer_; }
    QWidget* screen() const { return screen_; }

    // The device's vibration: a short shake of the screen.
    void shake();
    // Back, as Escape does: the alert's cancel button, a popup closed, or the visible stack popped.
    bool goBack();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent*) override;
    // Tab and Shift+Tab follow the layout on screen.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent*) override;

private:
    void windowChanged();

    QWidget* screen_ = nullptr;
    Renderer* renderer_ = nullptr;
    ArrivalFocus* arrival_ = nullptr;
    std::shared_ptr<ui::Window> window_;
    ui::ObserverId observer_ = 0;
    QPointer<ContactPickerPanel> picker_;
    QPoint swipeStart_;
    bool swiping_ = false;
};

}  // namespace desktop
