#pragma once
// The bar of a tab container: one button per tab (subviews), showing the tab's image (inset as
// the item says) and title (moved by the item's title offset); the selected tab's button is
// selected and drawn in the tint colour. A tap on a button selects its tab.

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/Button.h"
#include "toolkit/TabBarItem.h"

namespace ui {

enum class TabBarItemPositioning { Automatic = 0, Fill = 1, Centered = 2 };

class TabBar : public View {
public:
    static constexpr const char* kClassName = "TabBar";
    static constexpr double kHeight = 49;
    TabBar() : View(makeRect(0, 0, 0, kHeight)) { setObjectName("tabBar"); }
    ~TabBar() override;
    ViewKind kind() const override { return ViewKind::TabBar; }

    TabBarItemPositioning itemPositioning() const { return positioning_; }
    void setItemPositioning(TabBarItemPositioning p);
    // Width of each item when centred (0: the platform's, 76 points).
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double w);
    const Color& barTintColor() const { return barTint_; }
    void setBarTintColor(const Color& c);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);

    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, std::function<void(int)> onSelect);
    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

protected:
    void frameDidChange() override { layoutButtons(); }

private:
    void rebuild();
    void layoutButtons();

    TabBarItemPositioning positioning_ = TabBarItemPositioning::Automatic;
    double itemWidth_ = 0;
    Color barTint_ = Color::fromRGB255(247, 247, 247);
    Color tint_ = Color::fromRGB255(0, 122, 255);
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<ObserverId> itemObservers_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::function<void(int)> onSelect_;
    int selected_ = -1;
};

}  // namespace ui
