/*
 * Ties an owner's declared outlets and actions to a loaded layout. connectLayout first runs the
 * declarations in check mode, logs and keeps what does not fit, then fills the slots and attaches
 * handlers. A handler looks its action up by selector when the event comes, so an action
 * registered after connecting is still found, while an outlet has to be declared before. wired_
 * remembers the controls weakly for controlsFor and tap.
 */
#include "toolkit/LayoutOwner.h"

#include <algorithm>
#include <set>

#include "platform/Log.h"
#include "toolkit/LayoutLoader.h"

namespace ui {

void LayoutOwner::registerAction(std::string selector, Action action, ActionSource source) {
    // Assignment replaces an earlier entry for the same selector, its source included.
    actions_[std::move(selector)] = ActionEntry{std::move(action), source};
}

bool LayoutOwner::hasAction(const std::string& selector) const { return actions_.count(selector) > 0; }

bool LayoutOwner::sendAction(const std::string& selector, View& sender) {
    auto it = actions_.find(selector);
    if (it == actions_.end() || !it->second.fn) {
        platform::log("no action %@", {selector});
        return false;
    }
    auto fn = it->second.fn;  // the action may re-register itself
    fn(sender);
    return true;
}

std::vector<std::shared_ptr<View>> LayoutOwner::controlsFor(const std::string& selector) const {
    std::vector<std::shared_ptr<View>> out;
    for (auto& [name, weak] : wired_) {
        if (name != selector) continue;
        if (auto v = weak.lock()) out.push_back(v);
    }
    return out;
}

bool LayoutOwner::tap(const std::string& selector) {
    auto root = tapRoot();
    if (!root) return false;
    for (auto& v : controlsFor(selector)) {
        // Candidates come in the layout's order, and one whose tap() returns false does not end
        // the search.
        if (v->isDescendantOf(*root) && v->canReceiveTouches() && v->tap()) return true;
    }
    return false;
}

std::vector<std::string> LayoutOwner::pageNames() const {
    std::vector<std::string> out;
    for (auto& o : outlets_) {
        if (o.page) out.push_back(o.name);
    }
    return out;
}

std::vector<std::string> LayoutOwner::checkLayout(const Layout& layout) const {
    std::vector<std::string> problems;
    const std::string where = "layout " + layout.name + ": ";
    for (auto& o : outlets_) {
        // With store false, bind reports a problem but leaves the member untouched, so checking
        // has no effect on the owner.
        auto p = o.bind(layout, false);
        if (!p.empty()) problems.push_back(where + "outlet " + o.name + " (" + o.kind + ") " + p);
    }
    std::set<std::string> named;
    for (auto& a : layout.actions) {
        named.insert(a.selector);
        if (!hasAction(a.selector))
            problems.push_back(where + a.objectName + " names action " + a.selector + ", which is not registered");
    }
    for (auto& [selector, entry] : actions_) {
        // Actions marked Code are exempt, since their controls are not expected in the layout.
        if (entry.source == ActionSource::Layout && !named.count(selector))
            problems.push_back(where + "no control names action " + selector);
    }
    return problems;
}

std::vector<std::string> LayoutOwner::checkLayout(const std::string& layoutName) const {
    auto result = LayoutLoader::load(layoutName);
    if (!result) return {result.error};
    return checkLayout(*result.layout);
}

void LayoutOwner::connectLayout(const Layout& layout) {
    // Problems do not stop the connection: a missing outlet leaves its slot as it was and the rest
    // are still bound.
    problems_ = checkLayout(layout);
    for (auto& p : problems_) platform::log("%@", {p});
    for (auto& o : outlets_) {
        o.bind(layout, true);
        if (!o.page) continue;
        if (auto v = layout.view(o.name)) v->removeFromSuperview();
    }
    for (auto& a : layout.actions) {
        auto control = a.control.lock();
        if (!control) continue;
        wired_.emplace_back(a.selector, control);
        // The control may outlive this owner, so the handler tests the alive_ token before it uses
        // this.
        auto send = [alive = std::weak_ptr<int>(alive_), this, selector = a.selector](View& sender) {
            if (alive.lock()) sendAction(selector, sender);
        };
        // A control without an event in the layout gets the plain tap handler, as do views that
        // are no Control.
        if (auto c = std::dynamic_pointer_cast<Control>(control); c && a.event) {
            c->addAction(*a.event, send);
        } else {
            control->setTapHandler(send);
        }
    }
}

}  // namespace ui
