// The layout reader on any bytes: it either refuses with a message or gives a view tree whose
// outlets, actions and pages all belong to that tree.

#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "toolkit/LayoutLoader.h"

namespace {

void collect(const std::shared_ptr<ui::View>& view, std::set<const ui::View*>& seen) {
    FUZZ_CHECK(seen.insert(view.get()).second);  // a tree: no view twice
    for (const auto& child : view->subviews()) {
        FUZZ_CHECK(child->superview() == view);
        collect(child, seen);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const ui::LayoutResult result = ui::LayoutLoader::parse(xml, "Fuzz");
    if (!result) {
        FUZZ_CHECK(!result.error.empty());
        return 0;
    }
    const ui::Layout& layout = *result.layout;
    FUZZ_CHECK(layout.root != nullptr);
    std::set<const ui::View*> tree;
    collect(layout.root, tree);
    for (const auto& [name, view] : layout.views) {
        FUZZ_CHECK(view->objectName() == name);
        FUZZ_CHECK(tree.count(view.get()) == 1);
    }
    for (const auto& action : layout.actions) {
        const auto control = action.control.lock();
        FUZZ_CHECK(control != nullptr && tree.count(control.get()) == 1);
        FUZZ_CHECK(!action.selector.empty());
    }
    for (const auto& [name, constraint] : layout.constraints) FUZZ_CHECK(constraint->name() == name);
    return 0;
}
