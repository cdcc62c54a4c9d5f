/*
 * Turns a list of tab items into a row of buttons and keeps the two in step. A change in an item
 * or in the tint colour discards the buttons and builds new ones, while a change in positioning,
 * item width or frame just moves them. Each item is watched by an observer whose id sits at the
 * same index in a parallel vector. A tap reports its index to the callback and leaves the
 * selection alone; that moves when setSelectedIndex() is called.
 */
#include "toolkit/TabBar.h"

namespace ui {

TabBar::~TabBar() {
    // Items are shared and may outlive the bar, and their observers capture this, so they must be
    // removed before the bar is gone.
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->removeObserver(itemObservers_[i]);
}

void TabBar::setItemPositioning(TabBarItemPositioning p) {
    if (assign(positioning_, p, Property::ItemPositioning)) layoutButtons();
}
void TabBar::setItemWidth(double w) {
    if (assign(itemWidth_, w, Property::ItemWidth)) layoutButtons();
}
void TabBar::setBarTintColor(const Color& c) {
    if (assign(barTint_, c, Property::BarTintColor)) setBackgroundColor(c);
}
void TabBar::setTintColor(const Color& c) {
    if (assign(tint_, c, Property::TintColor)) rebuild();
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, std::function<void(int)> onSelect) {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->removeObserver(itemObservers_[i]);
    items_ = std::move(items);
    onSelect_ = std::move(onSelect);
    itemObservers_.clear();
    for (auto& item : items_) itemObservers_.push_back(item->addObserver([this](Property) { rebuild(); }));
    rebuild();
    changed(Property::Items);
}

void TabBar::setSelectedIndex(int index) {
    if (!assign(selected_, index, Property::SelectedIndex)) return;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(static_cast<int>(i) == selected_);
}

void TabBar::rebuild() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = *items_[i];
        auto b = std::make_shared<Button>();
        b->setObjectName("tab" + std::to_string(i));
        b->setImage(item.image());
        if (!item.selectedImage().empty()) b->setImage(item.selectedImage(), ControlState::Selected);
        b->setTitle(item.title());
        b->setTitleColor(Color::fromRGB255(146, 146, 146));
        b->setTitleColor(tint_, ControlState::Selected);
        b->setImageInsets(item.imageInsets());
        b->setTitleOffset(item.titlePositionAdjustment());
        b->setSelected(static_cast<int>(i) == selected_);
        b->addAction(ControlEvent::TouchUpInside, [this, i](View&) {
            if (onSelect_) onSelect_(static_cast<int>(i));
        });
        buttons_.push_back(b);
        addSubview(b);
    }
    layoutButtons();
}

void TabBar::layoutButtons() {
    if (buttons_.empty()) return;
    const double n = static_cast<double>(buttons_.size());
    const double w = frame().width(), h = frame().height();
    double itemW = w / n, x0 = 0;
    if (positioning_ == TabBarItemPositioning::Centered) {
        itemW = itemWidth_ > 0 ? itemWidth_ : 76;
        // Centres the group: 3 items of 76 points in a bar 400 wide start at (400 - 228) / 2 = 86.
        // A group wider than the bar gives a negative start and overhangs both ends equally.
        x0 = (w - itemW * n) / 2;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(makeRect(x0 + itemW * static_cast<double>(i), 0, itemW, h));
}

}  // namespace ui
