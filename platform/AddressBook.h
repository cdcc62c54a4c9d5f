#pragma once
// The device's contacts. Access must be granted by the user; the answer to a request may arrive
// on any thread, and the caller hands it to the main queue.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SerialQueue;

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The multi-valued properties of a person.
enum class PersonProperty { Phone = 1, Email = 2 };

// One value of a multi-valued property; its identifier is stable for the life of the entry.
struct ContactValue {
    int identifier = 0;
    std::string label;  // "mobile", "home", "work", ...
    std::string value;
};

struct Person {
    int recordId = 0;
    std::optional<std::string> firstName, middleName, lastName;
    std::vector<ContactValue> phones, emails;

    const std::vector<ContactValue>& values(PersonProperty property) const;
    // The value whose identifier is `identifier`, if the person has one.
    std::optional<std::string> value(PersonProperty property, int identifier) const;
};

class AddressBook {
public:
    using AccessCallback = std::function<void(bool granted)>;
    virtual ~AddressBook() = default;
    virtual AuthorizationStatus authorizationStatus() = 0;
    // Asks the user (only meaningful while NotDetermined); `answer` may run on another thread.
    virtual void requestAccess(AccessCallback answer) = 0;
    // Everyone, when access is authorized; nobody otherwise.
    virtual std::vector<Person> people() = 0;
};

// Contacts in memory (tests). The access request is answered from a worker thread with the
// answer set beforehand; after it the status is Authorized or Denied.
class MemoryAddressBook : public AddressBook {
public:
    MemoryAddressBook();
    ~MemoryAddressBook() override;

    void setStatus(AuthorizationStatus status);
    void setAnswer(bool grant);
    void add(Person person);

    AuthorizationStatus authorizationStatus() override;
    void requestAccess(AccessCallback answer) override;
    std::vector<Person> people() override;

    int requestCount() const;
    // Blocks until every request so far has been answered.
    void waitIdle();

private:
    mutable std::mutex mutex_;
    AuthorizationStatus status_ = AuthorizationStatus::NotDetermined;
    bool grant_ = true;
    int requests_ = 0;
    std::vector<Person> people_;
    std::unique_ptr<SerialQueue> worker_;
};

}  // namespace platform
