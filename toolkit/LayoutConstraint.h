#pragma once
// A size constraint on one view: its `constant` is the height (or width) in points that the view
// gets at the next layout pass. Changing the constant notifies observers at once; the view's
// frame follows at the next layoutIfNeeded() (animated when given a duration) or, failing that,
// on the next turn of the main queue, as a platform layout pass would.

#include <memory>
#include <string>

#include "toolkit/Animation.h"
#include "toolkit/Observable.h"

namespace ui {

class View;

class LayoutConstraint : public Observable, public std::enable_shared_from_this<LayoutConstraint> {
public:
    static constexpr const char* kClassName = "LayoutConstraint";
    enum class Attribute { Height, Width };

    LayoutConstraint(std::weak_ptr<View> item, Attribute attribute, double constant);
    // A constraint kept by `item` itself.
    static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& item, Attribute attribute,
                                                  double constant);

    double constant() const { return constant_; }
    void setConstant(double value);
    Attribute attribute() const { return attribute_; }
    std::shared_ptr<View> item() const { return item_.lock(); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool needsLayout() const { return needsLayout_; }
    bool isAnimating() const { return animation_ && animation_->running(); }
    // Moves the item's size to the constant (used by View::layoutIfNeeded).
    void apply(Duration duration);

private:
    std::weak_ptr<View> item_;
    Attribute attribute_;
    double constant_;
    bool needsLayout_ = false;
    std::string name_;
    std::shared_ptr<Animation> animation_;
};

}  // namespace ui
