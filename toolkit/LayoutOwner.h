#pragma once
// What a controller or a cell declares about its layout: outlets (objectName → typed member),
// pages, and actions by selector name. Declarations are made in the constructor, so they can be
// checked against a layout file without loading the owner's view (checkLayout).
//
//   LoginViewController::LoginViewController() : BaseViewController("LoginViewController") {
//       bindOutlet("txtPhoneNumber", txtPhoneNumber);           // std::shared_ptr<ui::TextField>
//       bindOutlet("heightContraint", heightContraint);         // std::shared_ptr<ui::LayoutConstraint>
//       registerAction("btnLoginClicked:", [this](ui::View& s) { btnLoginClicked(s); });
//       registerAction("btnContact_Click:", ..., ui::ActionSource::Code);  // made in code, not in the layout
//   }

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "toolkit/Layout.h"

namespace ui {

enum class ActionSource { Layout, Code };

class LayoutOwner {
public:
    using Action = std::function<void(View& sender)>;

    LayoutOwner() = default;
    LayoutOwner(const LayoutOwner&) = delete;
    LayoutOwner& operator=(const LayoutOwner&) = delete;
    virtual ~LayoutOwner() = default;

    // An outlet of a view kind (or a LayoutConstraint), filled when the layout is connected.
    template <class T>
    void bindOutlet(std::string name, std::shared_ptr<T>& slot) {
        static_assert(std::is_base_of_v<View, T> || std::is_same_v<T, LayoutConstraint>);
        auto bind = [&slot, name](const Layout& layout, bool store) -> std::string {
            if constexpr (std::is_same_v<T, LayoutConstraint>) {
                auto c = layout.constraint(name);
                if (!c) return "missing";
                if (store) slot = c;
                return "";
            } else {
                auto v = layout.view(name);
                if (!v) return "missing";
                auto typed = std::dynamic_pointer_cast<T>(v);
                if (!typed) return std::string("is a ") + kindName(v->kind());
                if (store) slot = typed;
                return "";
            }
        };
        outlets_.push_back(Outlet{std::move(name), T::kClassName, false, std::move(bind)});
    }
    // A page: a view outlet that is detached from its parent when connected.
    template <class T>
    void bindPage(std::string name, std::shared_ptr<T>& slot) {
        bindOutlet(std::move(name), slot);
        outlets_.back().page = true;
    }

    void registerAction(std::string selector, Action action, ActionSource source = ActionSource::Layout);
    bool hasAction(const std::string& selector) const;
    // Runs the action; false (and a log line) when there is none of that name.
    bool sendAction(const std::string& selector, View& sender);

    // A person's tap on the control that the layout wired to `selector`: the first one that is on
    // screen (inside tapRoot()) and can be touched.
    bool tap(const std::string& selector);
    // The controls that the connected layout wired to `selector`.
    std::vector<std::shared_ptr<View>> controlsFor(const std::string& selector) const;

    // What does not fit: declared outlets missing from the layout or of the wrong kind, actions
    // the layout names that are not registered, and layout-sourced actions no control names.
    std::vector<std::string> checkLayout(const Layout& layout) const;
    // Loads the named layout afresh and checks it.
    std::vector<std::string> checkLayout(const std::string& layoutName) const;
    // The problems found when the layout was connected (also logged).
    const std::vector<std::string>& layoutProblems() const { return problems_; }

    // The page outlets, in declaration order.
    std::vector<std::string> pageNames() const;

protected:
    // What a person sees of this owner: a controller's current view, a cell itself.
    virtual std::shared_ptr<View> tapRoot() const = 0;
    // Binds the outlets, detaches the pages and wires the actions.
    void connectLayout(const Layout& layout);

private:
    struct Outlet {
        std::string name;
        const char* kind;
        bool page = false;
        std::function<std::string(const Layout&, bool store)> bind;  // "" on success, else the problem
    };

    struct ActionEntry {
        Action fn;
        ActionSource source;
    };
    std::vector<Outlet> outlets_;
    std::map<std::string, ActionEntry> actions_;
    std::vector<std::pair<std::string, std::weak_ptr<View>>> wired_;
    std::vector<std::string> problems_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // wired controls hold it weakly
};

}  // namespace ui
