#pragma once
// The bar at the top of a navigation stack. Its subviews show the top controller's item: the
// left item's view (or a back button when there is a screen to go back to), the title view (or
// a label with the title) and the right item's view, so a front end draws it like any view tree.
//
// Looks come from the bar itself or, where the bar has none of its own, from the
// application-wide appearance (NavigationBar::appearance()), which applies to every bar at once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/NavigationItem.h"

namespace ui {

class NavigationBar : public View {
public:
    static constexpr const char* kClassName = "NavigationBar";
    static constexpr double kHeight = 44;

    struct Looks {
        std::optional<Color> barTintColor, tintColor, titleTextColor;
        std::optional<bool> translucent;
        // "" = an empty image: a flat bar / no hairline under the bar. Unset = the platform's.
        std::optional<std::string> backgroundImage, shadowImage;
    };

    // The application-wide appearance. Changing it updates every bar.
    class Appearance {
    public:
        void setBarTintColor(const Color& c);
        void setTintColor(const Color& c);
        void setTitleTextColor(const Color& c);
        void setTranslucent(bool on);
        void setBackgroundImage(std::string name);
        void setShadowImage(std::string name);
        void reset();  // back to the platform's looks (tests)
        const Looks& looks() const { return looks_; }

    private:
        Looks looks_;
    };
    static Appearance& appearance();

    // Use make(): it registers the bar for appearance changes.
    NavigationBar();
    static std::shared_ptr<NavigationBar> make();
    ~NavigationBar() override;
    ViewKind kind() const override { return ViewKind::NavigationBar; }

    // The effective looks.
    Color barTintColor() const;
    Color tintColor() const;
    Color titleTextColor() const;
    bool isTranslucent() const;
    std::optional<std::string> backgroundImageName() const;
    std::optional<std::string> shadowImage() const;
    // This bar's own looks, over the appearance.
    void setBarTintColor(const Color& c);
    void setTintColor(const Color& c);
    void setTitleTextColor(const Color& c);
    void setTranslucent(bool on);
    void setBackgroundImageName(std::string name);
    void setShadowImage(std::string name);

    // Shows `item`; `back` (when set) is what the default back button does.
    void showItem(std::shared_ptr<NavigationItem> item, std::function<void()> back);
    const std::shared_ptr<NavigationItem>& topItem() const { return item_; }
    // The default back button, when shown.
    std::shared_ptr<Button> backButton() const { return backButton_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }

    void refreshLooks();

protected:
    void frameDidChange() override { rebuild(); }

private:
    void rebuild();

    Looks own_;
    std::shared_ptr<NavigationItem> item_;
    ObserverId itemObserver_ = 0;
    std::function<void()> back_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
    bool rebuilding_ = false;
};

}  // namespace ui
