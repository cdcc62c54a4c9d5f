/*
 * Keeps one process-wide table of factories, with a mutex held for every lookup and change.
 * Creation copies the factory out under the lock, runs it unlocked, and throws if no controller
 * results.
 */
#include "app/ControllerRegistry.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/Log.h"

namespace controllers {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, Factory> factories;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void registerController(const std::string& className, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[className] = std::move(factory);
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
        // The lock ends with this block because std::mutex is not recursive: a factory that itself
        // calls into the registry would otherwise deadlock.
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(className);
        if (it != r.factories.end()) factory = it->second;
    }
    // A missing entry and an empty stored factory both leave this false and end in the throw.
    if (factory) {
        if (auto controller = factory()) return controller;
    }
    const std::string message = "No screen is registered as " + className;
    platform::log("%@", {message});
    throw std::logic_error(message);
}

}  // namespace controllers
