#pragma once
// The application's window: a view of the screen's size whose subviews are, bottom to top, the
// root controller's view, the views of presented controllers (and popup backgrounds), and the
// alert being shown. It owns the alert queue (one alert on screen at a time; later ones wait)
// and the application's toast queue. The key window is the one made key last; alerts shown
// without a window go to it.

#include <deque>
#include <memory>

#include "toolkit/View.h"

namespace ui {

class AlertView;
class ToastQueue;
class ViewController;

class Window : public View {
public:
    static constexpr const char* kClassName = "Window";
    // Sized from platform::environment().screenSize.
    Window();
    ~Window() override;
    ViewKind kind() const override { return ViewKind::Window; }

    static std::shared_ptr<Window> keyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Replaces the root: the old one disappears and is dropped with its view; the new one's view
    // fills the window and appears when the window is visible.
    void setRootViewController(std::shared_ptr<ViewController> root);
    // The controller on top of the window: the last one presented anywhere along what is shown
    // (from the root, or from a screen inside its tab and navigation containers), else the root.
    std::shared_ptr<ViewController> topmostViewController() const;
    // The screen a person sees on top: from the root through presented controllers, the selected
    // tab, the top of each navigation stack and embedded children, down to a plain screen.
    std::shared_ptr<ViewController> visibleViewController() const;

    // Alerts. The front of the queue is on screen.
    void enqueueAlert(const std::shared_ptr<AlertView>& alert);
    std::shared_ptr<AlertView> visibleAlert() const;
    std::size_t pendingAlertCount() const;  // waiting behind the visible one
    // Called by an alert when it is done; the next one comes up.
    void alertFinished(const AlertView& alert);

    ToastQueue& toasts() { return *toasts_; }

    // Adds a presentation layer below the alerts.
    void addPresentationLayer(const std::shared_ptr<View>& layer);

private:
    std::shared_ptr<ViewController> root_;
    bool visible_ = false;
    std::deque<std::shared_ptr<AlertView>> alerts_;
    std::shared_ptr<ToastQueue> toasts_;
};

}  // namespace ui
