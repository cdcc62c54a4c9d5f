/*
 * Reports a contact choice or a cancellation to a weakly held delegate and settles who closes the
 * picker. choose() closes it after reporting, while chooseAndAsk() leaves that to the delegate.
 */
#include "app/ContactPicker.h"

PeoplePickerNavigationController::PeoplePickerNavigationController(std::vector<platform::Person> people)
    : people_(std::move(people)) {}

void PeoplePickerNavigationController::choose(const platform::Person& person, platform::PersonProperty property,
                                              int identifier) {
    // The delegate may dismiss the picker and release its last owner; this reference keeps it
    // valid until the method ends.
    auto keep = shared_from_this();
    if (auto d = peoplePickerDelegate())
        d->peoplePickerNavigationControllerDidSelectPerson(*this, person, property, identifier);
    // Checked after the report, since the delegate may have closed the picker already.
    if (presentingViewController()) dismiss(true);
}

bool PeoplePickerNavigationController::chooseAndAsk(const platform::Person& person,
                                                    platform::PersonProperty property, int identifier) {
    auto keep = shared_from_this();
    auto d = peoplePickerDelegate();
    // Without a delegate the answer is false.
    return d && d->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person, property,
                                                                                      identifier);
}

void PeoplePickerNavigationController::cancel() {
    auto keep = shared_from_this();
    // The picker closes itself only when no delegate is there to do it.
    if (auto d = peoplePickerDelegate()) d->peoplePickerNavigationControllerDidCancel(*this);
    else if (presentingViewController()) dismiss(true);
}
