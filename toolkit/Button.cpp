/*
 * Stores titles, colours and images by control state and picks the ones to show. Setters go
 * through store(), so only real changes are announced. The current... getters combine state() with
 * lookup() and its fallback, while the getters that take a state read just that entry.
 */
#include "toolkit/Button.h"

namespace ui {

namespace {
// Returns whether the map changed. A first value counts as a change even if it is empty, because
// the state had no entry before.
template <class M, class V>
bool store(M& map, ControlState state, V value) {
    auto it = map.find(state);
    if (it != map.end() && it->second == value) return false;
    map[state] = std::move(value);
    return true;
}
}  // namespace

// Returns a pointer into the map, or null when neither state has an entry. An entry holding ""
// still counts, so an empty Disabled title hides the Normal one.
template <class T>
const T* Button::lookup(const std::map<ControlState, T>& m, ControlState s) {
    auto it = m.find(s);
    if (it != m.end()) return &it->second;
    it = m.find(ControlState::Normal);
    return it == m.end() ? nullptr : &it->second;
}

void Button::setTitle(std::string title, ControlState state) {
    if (store(titles_, state, std::move(title))) changed(Property::Title);
}
void Button::setTitleColor(const Color& color, ControlState state) {
    if (store(titleColors_, state, color)) changed(Property::TitleColor);
}
void Button::setImage(std::string name, ControlState state) {
    if (store(images_, state, std::move(name))) changed(Property::Image);
}
void Button::setBackgroundImage(std::string name, ControlState state) {
    if (store(backgrounds_, state, std::move(name))) changed(Property::BackgroundImage);
}

std::string Button::title(ControlState s) const {
    auto it = titles_.find(s);
    return it == titles_.end() ? "" : it->second;
}
std::optional<Color> Button::titleColor(ControlState s) const {
    auto it = titleColors_.find(s);
    return it == titleColors_.end() ? std::nullopt : std::optional<Color>(it->second);
}
std::string Button::image(ControlState s) const {
    auto it = images_.find(s);
    return it == images_.end() ? "" : it->second;
}
std::string Button::backgroundImage(ControlState s) const {
    auto it = backgrounds_.find(s);
    return it == backgrounds_.end() ? "" : it->second;
}

// The first match wins: a selected button that is pressed stays Selected, and its Highlighted
// values are not shown.
ControlState Button::state() const {
    if (!isEnabled()) return ControlState::Disabled;
    if (isSelected()) return ControlState::Selected;
    if (isHighlighted()) return ControlState::Highlighted;
    return ControlState::Normal;
}

std::string Button::currentTitle() const {
    auto v = lookup(titles_, state());
    return v ? *v : "";
}
Color Button::currentTitleColor() const {
    auto v = lookup(titleColors_, state());
    return v ? *v : (type_ == ButtonType::System ? Color::fromRGB255(0, 122, 255) : Color::white());
}
std::string Button::currentImage() const {
    auto v = lookup(images_, state());
    return v ? *v : "";
}

bool Button::tap() {
    if (!isEnabled() || !canReceiveTouches()) return false;
    // An action may drop the last outside reference, and the button is still used after
    // sendActions() returns.
    auto keep = shared_from_this();
    setHighlighted(true);
    setHighlighted(false);
    sendActions(ControlEvent::TouchUpInside);
    if (hasTapHandler()) View::tap();
    return true;
}

}  // namespace ui
