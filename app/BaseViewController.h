#pragma once
// The base of the application's screens: the navigation-bar look, a title with a back button,
// the loading overlay around server calls, toasts, the notice alert and filling a phone-number
// field from the device's contacts.

#include <functional>
#include <memory>
#include <string>

#include "app/ContactPicker.h"
#include "service/BackendManager.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TextField.h"
#include "toolkit/ViewController.h"

class BaseViewController : public ui::ViewController,
                           public PeoplePickerNavigationControllerDelegate,
                           public ui::GestureRecognizerDelegate {
public:
    using ResponseHandler = std::function<void(const JSON& response)>;
    using Call = std::function<void(BackendManager& backend, CompletionHandler handler)>;

    explicit BaseViewController(std::string layoutName = {});

    void viewDidLoad() override;
    void setNavigationBar();
    void confignNavigation(const std::string& title);
    void addBackButton();
    // Pops this screen; a screen whose back arrow goes elsewhere overrides it.
    virtual void backButtonClicked();

    void showLoadingInView(const std::shared_ptr<ui::View>& view);
    void hideLoadingView();
    void showToastWithMessage(const std::string& message);
    void showAlertView(const std::string& message);

    // One server call: the overlay goes up, `call` starts the operation, and when it ends the
    // overlay comes down before anything else. A response goes to `onResponse`; a transport
    // error is logged ("%@") and shows nothing. While a call is in flight no other starts (the
    // overlay takes every touch, and this refuses code paths that do not pass through a touch):
    // returns false then.
    bool callServer(const Call& call, ResponseHandler onResponse);
    bool isCallInFlight() const { return callInFlight_; }
    // Server calls of all screens that have not answered yet (main thread).
    static std::size_t callsInFlight();

    // Contacts.
    void askContactAccessPermission(const std::shared_ptr<ui::TextField>& textField);
    void moveToPickAnContact();
    void peoplePickerNavigationControllerDidSelectPerson(PeoplePickerNavigationController& picker,
                                                         const platform::Person& person,
                                                         platform::PersonProperty property,
                                                         int identifier) override;
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController& picker,
                                                                            const platform::Person& person,
                                                                            platform::PersonProperty property,
                                                                            int identifier) override;
    void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker) override;

    // The text of a value with spaces and tabs removed at both ends (line breaks stay).
    static std::string getStringFromCFTypeRef(const std::string& value);
    // "first middle last", each part "" when missing.
    static std::string getFullNameFromContact(const platform::Person& person);
    // A picked number as the phone field takes it: spaces removed, every "+84" → "0", then
    // everything but ASCII digits removed.
    static std::string normalizePhoneNumber(const std::string& number);

    std::shared_ptr<ui::TextField> phoneNumberTxt;
    std::shared_ptr<ui::LoadingOverlay> hud;

protected:
    std::shared_ptr<BaseViewController> sharedBase();
    void showWarning(const std::string& message);
    // Sets the picked entry's number into phoneNumberTxt; false for a property that is not a phone.
    bool takePickedNumber(const platform::Person& person, platform::PersonProperty property, int identifier);

private:
    bool callInFlight_ = false;
};
