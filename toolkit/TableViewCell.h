#pragma once
// One row of a table. A cell may read its content from a layout resource (loadLayout), binding
// outlets and actions like a controller does.

#include <string>

#include "toolkit/LayoutOwner.h"
#include "toolkit/View.h"

namespace ui {

class TableViewCell : public View, public LayoutOwner {
public:
    static constexpr const char* kClassName = "TableViewCell";
    explicit TableViewCell(std::string reuseIdentifier = {}) : reuseIdentifier_(std::move(reuseIdentifier)) {}
    ViewKind kind() const override { return ViewKind::TableViewCell; }
    using LayoutOwner::tap;  // tap("selector:") on a control of the cell
    using View::tap;         // tap() on the cell itself

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // The layout's root becomes the cell's content (its only subview, resized with the cell);
    // outlets and actions are bound. False, with the problems logged, when it cannot be read or
    // does not fit the declared outlets.
    bool loadLayout(const std::string& name);
    std::shared_ptr<View> contentView() const { return content_; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}

protected:
    void frameDidChange() override;
    std::shared_ptr<View> tapRoot() const override {
        return std::const_pointer_cast<View>(shared_from_this());
    }

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    bool selected_ = false;
};

}  // namespace ui
