#pragma once
// The loading overlay: a dimmed view over the whole of a view with an indeterminate spinner and
// the text "Loading...". While it is up it takes every touch, so controls below cannot be tapped.
// Hiding stops it taking touches at once; when animated it fades and leaves its superview after
// the fade.

#include <memory>
#include <string>
#include <vector>

#include "toolkit/Label.h"
#include "toolkit/View.h"

namespace ui {

class LoadingOverlay : public View {
public:
    static constexpr const char* kClassName = "LoadingOverlay";
    static constexpr Duration kFade = std::chrono::milliseconds(300);
    enum class Mode { Indeterminate };

    LoadingOverlay();
    ViewKind kind() const override { return ViewKind::LoadingOverlay; }

    // Adds an overlay covering `view` and returns it.
    static std::shared_ptr<LoadingOverlay> showIn(const std::shared_ptr<View>& view, bool animated);
    // The overlays that are direct children of `view`, including any still fading out.
    static std::vector<std::shared_ptr<LoadingOverlay>> allIn(const View& view);
    // Hides every overlay that is a direct child of `view`; returns how many were up.
    static std::size_t hideAllIn(const View& view, bool animated);
    // Whether an overlay that is up (not hiding) is a direct child of `view`.
    static bool isShownIn(const View& view);

    void hide(bool animated);
    bool isShowing() const { return showing_; }
    const std::string& text() const { return label_->text(); }
    Mode mode() const { return Mode::Indeterminate; }
    bool dimsBackground() const { return true; }

private:
    std::shared_ptr<Label> label_;
    std::shared_ptr<Animation> fade_;
    bool showing_ = false;
};

}  // namespace ui
