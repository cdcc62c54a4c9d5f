/*
 * Works out a bar's looks and builds its subviews from the navigation item on show. A colour comes
 * from the bar's own value, else the shared appearance, else a built-in default. make() enters
 * bars in a weak list, which the appearance setters walk to refresh those still alive. showItem
 * observes the item; a change to it, or to the bar's frame, leads to rebuild, which replaces the
 * subviews.
 */
#include "toolkit/NavigationBar.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {
// The entries are weak so that the list does not keep bars alive.
std::vector<std::weak_ptr<NavigationBar>>& liveBars() {
    static std::vector<std::weak_ptr<NavigationBar>> bars;
    return bars;
}
void refreshAll() {
    auto& bars = liveBars();
    // Bars do not take themselves off the list when destroyed; their expired entries are dropped
    // here at the next appearance change.
    bars.erase(std::remove_if(bars.begin(), bars.end(), [](auto& w) { return w.expired(); }), bars.end());
    for (auto& w : bars) {
        if (auto b = w.lock()) b->refreshLooks();
    }
}
}  // namespace

void NavigationBar::Appearance::setBarTintColor(const Color& c) { looks_.barTintColor = c; refreshAll(); }
void NavigationBar::Appearance::setTintColor(const Color& c) { looks_.tintColor = c; refreshAll(); }
void NavigationBar::Appearance::setTitleTextColor(const Color& c) { looks_.titleTextColor = c; refreshAll(); }
void NavigationBar::Appearance::setTranslucent(bool on) { looks_.translucent = on; refreshAll(); }
void NavigationBar::Appearance::setBackgroundImage(std::string n) { looks_.backgroundImage = std::move(n); refreshAll(); }
void NavigationBar::Appearance::setShadowImage(std::string n) { looks_.shadowImage = std::move(n); refreshAll(); }
// Clears the shared looks; what a bar has set for itself stays.
void NavigationBar::Appearance::reset() { looks_ = {}; refreshAll(); }

NavigationBar::Appearance& NavigationBar::appearance() {
    static Appearance a;
    return a;
}

NavigationBar::NavigationBar() : View(makeRect(0, 0, 0, kHeight)) {
    setObjectName("navigationBar");
}

std::shared_ptr<NavigationBar> NavigationBar::make() {
    auto bar = std::make_shared<NavigationBar>();
    // The weak entry needs an owning shared_ptr, which does not exist yet inside the constructor.
    liveBars().push_back(bar);
    bar->refreshLooks();
    return bar;
}

NavigationBar::~NavigationBar() {
    // The observer captures this as a raw pointer and the item can outlive the bar, so it has to
    // be removed here.
    if (item_ && itemObserver_) item_->removeObserver(itemObserver_);
}

Color NavigationBar::barTintColor() const {
    // With red set on the bar and blue in the appearance the result is red; with the bar's own
    // unset it is blue; with neither it is the light grey.
    return own_.barTintColor.value_or(appearance().looks().barTintColor.value_or(Color::fromRGB255(247, 247, 247)));
}
Color NavigationBar::tintColor() const {
    return own_.tintColor.value_or(appearance().looks().tintColor.value_or(Color::fromRGB255(0, 122, 255)));
}
Color NavigationBar::titleTextColor() const {
    return own_.titleTextColor.value_or(appearance().looks().titleTextColor.value_or(Color::black()));
}
bool NavigationBar::isTranslucent() const {
    // Presence decides, not the value: an own false still wins over a true in the appearance.
    return own_.translucent.value_or(appearance().looks().translucent.value_or(true));
}
std::optional<std::string> NavigationBar::backgroundImageName() const {
    // There is no built-in default here, so the result is unset when neither the bar nor the
    // appearance has a name.
    return own_.backgroundImage ? own_.backgroundImage : appearance().looks().backgroundImage;
}
std::optional<std::string> NavigationBar::shadowImage() const {
    return own_.shadowImage ? own_.shadowImage : appearance().looks().shadowImage;
}

void NavigationBar::setBarTintColor(const Color& c) { own_.barTintColor = c; refreshLooks(); }
void NavigationBar::setTintColor(const Color& c) { own_.tintColor = c; refreshLooks(); }
void NavigationBar::setTitleTextColor(const Color& c) { own_.titleTextColor = c; refreshLooks(); }
void NavigationBar::setTranslucent(bool on) {
    own_.translucent = on;
    // No subview depends on this, so it is enough to announce the property.
    changed(Property::Translucent);
}
void NavigationBar::setBackgroundImageName(std::string n) {
    own_.backgroundImage = std::move(n);
    changed(Property::BarBackgroundImage);
}
void NavigationBar::setShadowImage(std::string n) {
    own_.shadowImage = std::move(n);
    changed(Property::ShadowImage);
}

// Recolours the existing subviews in place, without a rebuild. The title label and back button are
// null when the item shows its own views instead.
void NavigationBar::refreshLooks() {
    setBackgroundColor(barTintColor());
    if (titleLabel_) titleLabel_->setTextColor(titleTextColor());
    if (backButton_) backButton_->setTitleColor(tintColor());
    changed(Property::BarTintColor);
    changed(Property::TintColor);
    changed(Property::TitleTextColor);
}

void NavigationBar::showItem(std::shared_ptr<NavigationItem> item, std::function<void()> back) {
    // Has to come before item_ is replaced, as the observer id belongs to the old item.
    if (item_ && itemObserver_) item_->removeObserver(itemObserver_);
    item_ = std::move(item);
    back_ = std::move(back);
    itemObserver_ = item_ ? item_->addObserver([this](Property) { rebuild(); }) : 0;
    rebuild();
    refreshLooks();
}

void NavigationBar::rebuild() {
    // A call that arrives while the subviews are being swapped returns at once, so the two cannot
    // mix their views.
    if (rebuilding_) return;
    rebuilding_ = true;
    // A copy, because removing a view changes the bar's own list.
    auto old = subviews();
    for (auto& v : old) v->removeFromSuperview();
    backButton_.reset();
    titleLabel_.reset();
    const double w = frame().width(), h = frame().height();
    if (item_) {
        std::shared_ptr<View> left;
        // A left item with a custom view takes the place of the back button; one without it leaves
        // room for the button.
        if (auto l = item_->leftBarButtonItem(); l && l->customView()) {
            left = l->customView();
        } else if (back_ && !item_->hidesBackButton()) {
            backButton_ = std::make_shared<Button>(ButtonType::System, makeRect(0, 0, 60, 30));
            backButton_->setObjectName("backButton");
            backButton_->setTitle("Back");
            backButton_->setTitleColor(tintColor());
            // The handler owns a copy of back_, since going back can lead to showItem, which
            // assigns back_ anew while the handler runs.
            backButton_->addAction(ControlEvent::TouchUpInside, [back = back_](View&) { back(); });
            left = backButton_;
        }
        if (left) {
            Rect r = left->frame();
            // Keeps the view's size and centres it vertically: the 60 by 30 back button in a bar
            // 44 high lands at (8, 7).
            left->setFrame(makeRect(8, (h - r.height()) / 2, r.width(), r.height()));
            addSubview(left);
        }
        if (auto r = item_->rightBarButtonItem(); r && r->customView()) {
            Rect f = r->customView()->frame();
            // Mirrors the left margin of 8: in a bar 320 wide, a view 50 wide starts at 262.
            r->customView()->setFrame(makeRect(w - 8 - f.width(), (h - f.height()) / 2, f.width(), f.height()));
            addSubview(r->customView());
        }
        if (auto tv = item_->titleView()) {
            Rect f = tv->frame();
            // Centred on the whole bar, not on the gap between the side views.
            tv->setFrame(makeRect((w - f.width()) / 2, (h - f.height()) / 2, f.width(), f.height()));
            addSubview(tv);
        } else if (!item_->title().empty()) {
            // A fixed width of 200 about the middle: from 60 to 260 in a bar 320 wide.
            titleLabel_ = std::make_shared<Label>(makeRect(w / 2 - 100, 0, 200, h));
            titleLabel_->setObjectName("title");
            titleLabel_->setText(item_->title());
            titleLabel_->setAlignment(TextAlignment::Center);
            titleLabel_->setFont(Font::named("HelveticaNeue-Medium", 17));
            titleLabel_->setTextColor(titleTextColor());
            addSubview(titleLabel_);
        }
    }
    // Cleared before the notice, so that an observer of Items can cause another rebuild.
    rebuilding_ = false;
    changed(Property::Items);
}

}  // namespace ui
