/*
 * Uses the height constraint as the only record of open or closed: exactly 0 opens, any other
 * value closes.
 */
#include "screens/account/NoteArea.h"

#include <numbers>

namespace note {

std::shared_ptr<ui::Animation> toggle(ui::LayoutConstraint& height, const std::shared_ptr<ui::Button>& arrow,
                                      ui::View& root, double openHeight) {
    const bool opening = height.constant() == 0;
    height.setConstant(opening ? openHeight : 0);
    const double to = opening ? 0 : std::numbers::pi;
    root.layoutIfNeeded(kToggleDuration);
    if (!arrow) return nullptr;
    const double from = arrow->rotation();
    // The animation holds the arrow weakly, so a button destroyed in mid-turn is skipped.
    std::weak_ptr<ui::Button> weak = arrow;
    return ui::Animation::start(kToggleDuration, [weak, from, to](double t) {
        if (auto a = weak.lock()) a->setRotation(ui::lerp(from, to, t));
    });
}

}  // namespace note
