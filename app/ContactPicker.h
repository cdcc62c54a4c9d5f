#pragma once
// The contact picker: a screen presented modally that lists the device's people and reports
// what the user picked to its delegate. A front end renders `people()` and calls choose() or
// cancel(); tests call them directly.
//
// choose() is the answer of systems where the picker closes by itself after reporting
// (didSelectPerson); chooseAndAsk() is the older answer, where the delegate decides whether the
// picker goes on and closes it itself (shouldContinueAfterSelectingPerson).

#include <memory>
#include <vector>

#include "platform/AddressBook.h"
#include "toolkit/ViewController.h"

class PeoplePickerNavigationController;

class PeoplePickerNavigationControllerDelegate {
public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    virtual void peoplePickerNavigationControllerDidSelectPerson(PeoplePickerNavigationController& picker,
                                                                 const platform::Person& person,
                                                                 platform::PersonProperty property,
                                                                 int identifier) = 0;
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        PeoplePickerNavigationController& picker, const platform::Person& person, platform::PersonProperty property,
        int identifier) = 0;
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker) = 0;
};

class PeoplePickerNavigationController : public ui::ViewController {
public:
    explicit PeoplePickerNavigationController(std::vector<platform::Person> people);

    const std::vector<platform::Person>& people() const { return people_; }
    std::shared_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const {
        return delegate_.lock();
    }
    void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> d) {
        delegate_ = std::move(d);
    }

    // The user picked one value of a person; the picker closes after reporting it.
    void choose(const platform::Person& person, platform::PersonProperty property, int identifier);
    // The same on older systems: the picker stays unless the delegate closes it.
    bool chooseAndAsk(const platform::Person& person, platform::PersonProperty property, int identifier);
    // The user closed the picker without a choice.
    void cancel();

private:
    std::vector<platform::Person> people_;
    std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
};
