#pragma once
// The collapsible note under a form: a height constraint (0 = closed) and an arrow that points
// down (no rotation) while the note is open and is turned half a circle while it is closed.

#include <memory>

#include "toolkit/Animation.h"
#include "toolkit/Button.h"
#include "toolkit/LayoutConstraint.h"

namespace note {

inline constexpr ui::Duration kToggleDuration = std::chrono::milliseconds(500);

// Opens a closed note to `openHeight`, closes any other; animates the layout of `root` and the
// arrow's turn over kToggleDuration. Returns the animation of the arrow.
std::shared_ptr<ui::Animation> toggle(ui::LayoutConstraint& height, const std::shared_ptr<ui::Button>& arrow,
                                      ui::View& root, double openHeight);

}  // namespace note
