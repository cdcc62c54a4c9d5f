#pragma once
// The base of the application's screens: the navigation-bar look, a title with a back button,
// the loading overlay around server calls, toasts, the notice alert and filling a phone-number
// field from the device's contacts.

#include <cstdint>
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
    using FailureHandler = std::function<void(const Error& error)>;
    using Call = std::function<void(BackendManager& backend, CompletionHandler handler)>;

    // The toast of a call that ended without an answer.
    static constexpr const char* kConnectionFailedMessage = "Không thể kết nối tới máy chủ. Vui lòng thử lại.";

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
    // overlay comes down before anything else. A response goes to `onResponse`. A call that ends
    // without one is logged ("%@") and then goes to `onFailure`; without an `onFailure` the
    // person sees showCallFailure. A call whose outcome such an ending leaves open (a payment
    // the server may have taken) passes its own `onFailure` and decides what to tell.
    // While a call is in flight no other starts (the overlay takes every touch, and this
    // refuses code paths that do not pass through a touch): returns false then.
    bool callServer(const Call& call, ResponseHandler onResponse, FailureHandler onFailure = {});
    // The same, but it starts while an earlier call of this screen is still out: the newest call
    // decides what the screen shows, and the answers of the calls it replaced are dropped. For
    // requests a screen repeats as it comes back into view (the overlay does not cover the tab
    // bar), so what shows always answers the latest request.
    void replaceServerCall(const Call& call, ResponseHandler onResponse, FailureHandler onFailure = {});
    bool isCallInFlight() const { return callInFlight_; }
    // What a call that ended without an answer shows: a request the client itself refused to
    // send, with the client's message; any other failure, kConnectionFailedMessage. The toast
    // goes over the screen a person sees, unless the same words are on screen already.
    void showCallFailure(const Error& error);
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
    // A toast over the screen a person sees, which may not be this one (a tab not shown, a root
    // just replaced).
    void showToastOverVisibleScreen(const std::string& message);
    // The same, unless those words are the toast on screen already with none waiting behind it
    // (calls that fail together, a key pressed again).
    void showToastOnce(const std::string& message);
    void showWarning(const std::string& message);
    // Sets the picked entry's number into phoneNumberTxt; false for a property that is not a phone.
    bool takePickedNumber(const platform::Person& person, platform::PersonProperty property, int identifier);

private:
    void startCall(const Call& call, ResponseHandler onResponse, FailureHandler onFailure);

    bool callInFlight_ = false;
    std::uint64_t callGeneration_ = 0;  // the newest call; answers of older ones are dropped
};
