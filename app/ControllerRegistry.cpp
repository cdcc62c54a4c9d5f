#include "app/ControllerRegistry.h"

#include <map>
#include <mutex>

#include "app/PlaceholderViewController.h"
#include "platform/Log.h"
#include "screens/account/AccountViewController.h"

namespace controllers {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, Factory> factories;
    Registry() {
        factories["AccountViewController"] = [] {
            return std::make_shared<AccountViewController>("AccountViewController");
        };
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

bool registerController(const std::string& className, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[className] = std::move(factory);
    return true;
}

void unregisterController(const std::string& className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories.erase(className);
}

bool isRegistered(const std::string& className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(className) != 0;
}

std::shared_ptr<ui::ViewController> create(const std::string& className) {
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(className);
        if (it != r.factories.end()) factory = it->second;
    }
    if (factory) {
        if (auto controller = factory()) return controller;
    }
    platform::log("No screen is registered as %@; showing a placeholder", {className});
    return std::make_shared<PlaceholderViewController>(className);
}

}  // namespace controllers
