#pragma once
// A modal alert with a title, a message and buttons. The cancel button, when given, has index 0
// and the other buttons follow; without one the cancel index is -1. Shown alerts queue on the
// window, one on screen at a time. The delegate hears exactly one of clickedButtonAtIndex (a
// tap) or alertViewCancel (the system closed it), once.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/View.h"

namespace ui {

class AlertView;
class Window;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // clickedButtonAtIndex:
    virtual void alertView(AlertView&, long /*buttonIndex*/) {}
    virtual void alertViewCancel(AlertView&) {}
};

class AlertView : public View {
public:
    static constexpr const char* kClassName = "AlertView";
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ViewKind kind() const override { return ViewKind::Alert; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    long cancelButtonIndex() const { return cancelIndex_; }
    long addButton(std::string title);

    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    // Keeps an object alive as long as the alert (a delegate that nothing else owns). Setting a
    // key again releases the previous object.
    void setAssociatedObject(const std::string& key, std::shared_ptr<void> object);
    std::shared_ptr<void> associatedObject(const std::string& key) const;

    // Queues the alert on the key window (or the given one). A second show() does nothing.
    void show();
    void show(Window& window);
    bool isVisible() const;   // on screen now
    bool isWaiting() const;   // queued behind another
    bool isFinished() const { return finished_; }

    // A person's tap on button `index` of the alert on screen; false otherwise.
    bool tapButton(long index);
    // A person's tap on the button with that title.
    bool tapButton(const std::string& title);
    // The system closes the alert (shown or waiting) without a tap.
    bool dismissBySystem();

private:
    void finish();

    std::string title_, message_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::map<std::string, std::shared_ptr<void>> associated_;
    std::weak_ptr<View> window_;
    bool finished_ = false;
};

}  // namespace ui
