/*
 * Answers questions about contacts from a list in memory, with one mutex over the status, the
 * prepared answer, the people and the request count. An access request is counted at once and
 * settled later on the worker, which turns an undecided status into Authorized or Denied. The
 * people can be read only while the status is Authorized.
 */
#include "platform/AddressBook.h"

#include "platform/SerialQueue.h"

namespace platform {

const std::vector<ContactValue>& Person::values(PersonProperty property) const {
    return property == PersonProperty::Phone ? phones : emails;
}

std::optional<std::string> Person::value(PersonProperty property, int identifier) const {
    for (auto& v : values(property)) {
        if (v.identifier == identifier) return v.value;
    }
    return std::nullopt;
}

MemoryAddressBook::MemoryAddressBook() : worker_(std::make_unique<SerialQueue>("address-book")) {}

MemoryAddressBook::~MemoryAddressBook() = default;

void MemoryAddressBook::setStatus(AuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void MemoryAddressBook::setAnswer(bool grant) {
    std::lock_guard lock(mutex_);
    grant_ = grant;
}

void MemoryAddressBook::add(Person person) {
    std::lock_guard lock(mutex_);
    people_.push_back(std::move(person));
}

AuthorizationStatus MemoryAddressBook::authorizationStatus() {
    std::lock_guard lock(mutex_);
    return status_;
}

void MemoryAddressBook::requestAccess(AccessCallback answer) {
    {
        std::lock_guard lock(mutex_);
        ++requests_;
    }
    worker_->async([this, answer = std::move(answer)] {
        bool granted;
        {
            std::lock_guard lock(mutex_);
            // Only an undecided status takes the prepared answer: with Denied set and grant_ true,
            // the callback still gets false.
            if (status_ == AuthorizationStatus::NotDetermined)
                status_ = grant_ ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
            granted = status_ == AuthorizationStatus::Authorized;
        }
        // The lock is released by now, so the callback may call people() without deadlocking on
        // mutex_.
        if (answer) answer(granted);
    });
}

std::vector<Person> MemoryAddressBook::people() {
    std::lock_guard lock(mutex_);
    if (status_ != AuthorizationStatus::Authorized) return {};
    return people_;
}

int MemoryAddressBook::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void MemoryAddressBook::waitIdle() { worker_->waitIdle(); }

}  // namespace platform
