/*
 * Notification walks a copy of the list of shared entries, so an entry erased during the walk
 * stays alive and its removed flag still stops the call. Ids start at 1, which leaves 0 for a
 * scoped handle that holds nothing.
 */
#include "toolkit/Observable.h"

#include <algorithm>

namespace ui {

ObserverId Observable::addObserver(Observer observer) {
    auto id = next_++;
    observers_.push_back(std::make_shared<Entry>(Entry{id, std::move(observer)}));
    return id;
}

void Observable::removeObserver(ObserverId id) {
    auto it = std::find_if(observers_.begin(), observers_.end(), [id](auto& e) { return e->id == id; });
    if (it == observers_.end()) return;
    (*it)->removed = true;  // a notification under way skips it
    observers_.erase(it);
}

void Observable::changed(Property p) {
    if (observers_.empty()) return;
    auto snapshot = observers_;  // observers may change the list while they run
    for (auto& entry : snapshot) {
        if (!entry->removed) entry->fn(p);
    }
}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& o) noexcept {
    if (this != &o) {
        // The old registration goes first: once target_ and id_ are overwritten, nothing here
        // could remove it.
        reset();
        target_ = std::move(o.target_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void ScopedObserver::reset() {
    if (id_ == 0) return;
    if (auto t = target_.lock()) t->removeObserver(id_);
    id_ = 0;
}

}  // namespace ui
