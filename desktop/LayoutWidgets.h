#pragma once
// One layout resource loaded by QUiLoader into this front end's widget classes. The model reads
// the same file (ui::LayoutLoader); the renderer takes each widget for the model view of the same
// objectName. What no model view claims is dropped with the scope.

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace desktop {

class LayoutScope {
public:
    // NAME.ui from the layout directory; null (logged) when it cannot be loaded.
    static std::shared_ptr<LayoutScope> load(const std::string& name);
    ~LayoutScope();
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;

    const std::string& name() const { return name_; }
    QWidget* top() const { return top_; }
    // The widget of that objectName, once; null when there is none or it was taken.
    QWidget* take(const std::string& objectName);
    // Every widget the file made, by objectName (tests).
    const std::map<std::string, QPointer<QWidget>>& widgets() const { return widgets_; }

private:
    LayoutScope() = default;
    std::string name_;
    QPointer<QWidget> top_;
    std::map<std::string, QPointer<QWidget>> widgets_;
    std::set<std::string> taken_;
};

}  // namespace desktop
