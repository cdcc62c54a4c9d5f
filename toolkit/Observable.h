#pragma once
// Base of every model object whose changes a front end or a test watches. Observers run
// synchronously on the main thread, in the order they were added; an observer may add or remove
// observers (itself included) while it runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/Property.h"

namespace ui {

using ObserverId = std::uint64_t;

class Observable {
public:
    using Observer = std::function<void(Property)>;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

protected:
    void changed(Property p);

    // Assigns and notifies only when the value really changes.
    template <class T, class U>
    bool assign(T& field, U&& value, Property p) {
        if (field == value) return false;
        field = std::forward<U>(value);
        changed(p);
        return true;
    }

private:
    struct Entry {
        ObserverId id;
        Observer fn;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> observers_;
    ObserverId next_ = 1;
};

// Removes its observer when it goes out of scope.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(std::weak_ptr<Observable> target, ObserverId id) : target_(std::move(target)), id_(id) {}
    ScopedObserver(ScopedObserver&& o) noexcept : target_(std::move(o.target_)), id_(o.id_) { o.id_ = 0; }
    ScopedObserver& operator=(ScopedObserver&& o) noexcept;
    ~ScopedObserver() { reset(); }
    void reset();

private:
    std::weak_ptr<Observable> target_;
    ObserverId id_ = 0;
};

}  // namespace ui
