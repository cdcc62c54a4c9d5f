/*
 * Fills a table cell from a layout resource and keeps that content at the cell's size.
 */
#include "toolkit/TableViewCell.h"

#include "platform/Log.h"
#include "toolkit/LayoutLoader.h"

namespace ui {

bool TableViewCell::loadLayout(const std::string& name) {
    auto result = LayoutLoader::load(name);
    if (!result) {
        platform::log("%@", {result.error});
        return false;
    }
    if (content_) content_->removeFromSuperview();
    content_ = result.layout->root;
    // A cell with no size yet takes the size of the layout's root, so that fitting the content to
    // bounds() does not shrink it to nothing.
    if (frame().size.width == 0 && frame().size.height == 0) setFrame(Rect{frame().origin, content_->frame().size});
    content_->setFrame(bounds());
    addSubview(content_);
    connectLayout(*result.layout);
    return layoutProblems().empty();
}

void TableViewCell::setSelected(bool selected, bool /*animated*/) { assign(selected_, selected, Property::Selected); }

void TableViewCell::frameDidChange() {
    if (content_) content_->setFrame(bounds());
}

}  // namespace ui
