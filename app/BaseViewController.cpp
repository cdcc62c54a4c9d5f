/*
 * Gives screens their shared behaviour: bar styling, server calls under a loading overlay,
 * messages and picking a phone number from the contacts. A server call passes through startCall,
 * which numbers it, raises the overlay and lets only the newest call's answer reach the handlers.
 * An answer that reports an invalid session also leads to the login screen through the application
 * delegate. Contact picking runs from the permission check to the picker and back through the
 * delegate methods, with phoneNumberTxt remembering the field to fill. Call state and the
 * in-flight counter have no lock and belong to the main thread.
 */
#include "app/BaseViewController.h"

#include "app/AppDelegate.h"
#include "platform/AddressBook.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Text.h"
#include "service/HttpTransport.h"
#include "service/SessionRefusal.h"
#include "toolkit/AlertView.h"
#include "toolkit/BarButtonItem.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/Toast.h"
#include "toolkit/Window.h"

namespace {

// The window the screens show on: the application's, else the one holding the view.
ui::Window* appWindow(const ui::ViewController& screen) {
    // SharedInstance creates a delegate when none is installed; that one has no window, so the
    // screen's own is used. The result can still be null, which callers must check, and it is a
    // borrowed pointer.
    if (auto& w = AppDelegate::SharedInstance()->window()) return w.get();
    return screen.window();
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement is not scanned again. "+84+84"
    // with "0" becomes "0+84", then "00". An empty `what` would match everywhere, so callers must
    // pass some text.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Counts calls across all screens, including replaced ones whose answers will be dropped, unlike
// the per-screen callInFlight_ flag.
std::size_t inFlight = 0;  // main thread only

}  // namespace

std::size_t BaseViewController::callsInFlight() { return inFlight; }

BaseViewController::BaseViewController(std::string layoutName) : ViewController(std::move(layoutName)) {
    // A layout may wire its own back arrow to this (screens whose stack hides the bar).
    registerAction("backButtonClicked", [this](ui::View&) { backButtonClicked(); }, ui::ActionSource::Code);
}

std::shared_ptr<BaseViewController> BaseViewController::sharedBase() {
    // The cast needs no check because `this` is a BaseViewController, but the screen must already
    // be owned by a shared_ptr. That rules out calling this from the constructor.
    return std::static_pointer_cast<BaseViewController>(shared_from_this());
}

// A subclass that overrides this must call it to get the bar look and the swipe-back delegate.
void BaseViewController::viewDidLoad() { setNavigationBar(); }

void BaseViewController::setNavigationBar() {
    // Content never extends under the bars in this model: stacks lay a screen out below its bar.
    auto& look = ui::NavigationBar::appearance();
    look.setBarTintColor(ui::Color::fromRGB255(0, 105, 92));
    look.setBackgroundImage("");  // flat bar
    look.setTitleTextColor(ui::Color::white());
    // A custom back button would otherwise switch swipe-back off.
    if (auto navigation = navigationController()) navigation->setInteractivePopDelegate(weakAs<ui::GestureRecognizerDelegate>());
}

void BaseViewController::confignNavigation(const std::string& title) {
    // The title is a label placed as the title view, which lets it carry its own font and colour.
    auto label = std::make_shared<ui::Label>(ui::makeRect(0, 0, 200, 30));
    label->setText(title);
    label->setAlignment(ui::TextAlignment::Center);
    label->setContentMode(ui::ContentMode::Center);
    label->setFont(ui::Font::named("HelveticaNeue-Medium", 18));
    label->setTextColor(ui::Color::white());
    navigationItem().setTitleView(label);
    addBackButton();
}

void BaseViewController::addBackButton() {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::makeRect(0, 0, 32, 32));
    button->setImage("btn_back");
    // The button ends up in this screen's own navigation item, so a strong capture would make the
    // screen keep itself alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::View&) {
        // Goes through the virtual backButtonClicked, so a subclass that overrides it also changes
        // where this button leads.
        if (auto self = std::static_pointer_cast<BaseViewController>(weak.lock())) self->backButtonClicked();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void BaseViewController::backButtonClicked() {
    // Outside a navigation stack the tap does nothing.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BaseViewController::showLoadingInView(const std::shared_ptr<ui::View>& view) {
    hud = ui::LoadingOverlay::showIn(view, true);
}

void BaseViewController::hideLoadingView() {
    // Only views already loaded are searched, so hiding an overlay does not cause a view to be
    // loaded.
    if (isViewLoaded()) ui::LoadingOverlay::hideAllIn(*view(), true);
    if (auto* window = appWindow(*this)) {
        // The root view is cleared too, because showLoadingInView accepts a view other than the
        // screen's own. This removes every overlay found there, not just the one in `hud`.
        auto& root = window->rootViewController();
        if (root && root->isViewLoaded()) ui::LoadingOverlay::hideAllIn(*root->view(), true);
    }
}

void BaseViewController::showToastWithMessage(const std::string& message) {
    if (auto* window = appWindow(*this)) window->toasts().show(message, view());
}

void BaseViewController::showAlertView(const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>("Thông báo", message, std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    if (auto* window = appWindow(*this)) alert->show(*window);
    else alert->show();
}

void BaseViewController::showWarning(const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>("Warning", message, std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    if (auto* window = appWindow(*this)) alert->show(*window);
    else alert->show();
}

bool BaseViewController::callServer(const Call& call, ResponseHandler onResponse, FailureHandler onFailure) {
    // The refused call's handlers are dropped without being run, so a caller that must react has
    // to look at the false result.
    if (callInFlight_) {
        platform::log("A server call is still in flight; %@ ignored the new one", {layoutName()});
        return false;
    }
    startCall(call, std::move(onResponse), std::move(onFailure));
    return true;
}

void BaseViewController::replaceServerCall(const Call& call, ResponseHandler onResponse, FailureHandler onFailure) {
    if (callInFlight_) platform::log("%@ replaces its call in flight; the earlier answer will be dropped", {layoutName()});
    startCall(call, std::move(onResponse), std::move(onFailure));
}

void BaseViewController::startCall(const Call& call, ResponseHandler onResponse, FailureHandler onFailure) {
    // The number is taken before the call starts, which makes every earlier call of this screen
    // outdated at once.
    const auto generation = ++callGeneration_;
    if (!callInFlight_) showLoadingInView(view());  // a replaced call's overlay stays up for this one
    // The flag and counter are set before `call` runs, so a completion arriving from inside it
    // would still find the state it has to undo.
    callInFlight_ = true;
    ++inFlight;
    auto self = sharedBase();  // the screen lives until its answer has been handled
    call(*BackendManager::ShareInstance(),
         [self, generation, onResponse = std::move(onResponse), onFailure = std::move(onFailure)](
             const std::optional<Error>& error, const std::optional<JSON>& response) {
             // Comes before the generation check because a dropped answer has ended too. If call 1
             // is replaced by call 2, the counter goes from 2 to 1 on the first answer and to 0 on
             // the second.
             --inFlight;
             if (!response && error) platform::log("%@", {error->localizedDescription});
             // With call 2 the newest, the answer of call 1 stops here and leaves the overlay and
             // callInFlight_ for call 2 to clear.
             if (generation != self->callGeneration_) return;  // a newer call of the screen decides
             // Cleared before the handlers run, so a handler may start the screen's next call with
             // callServer.
             self->callInFlight_ = false;
             self->hideLoadingView();
             if (response) {
                 // Runs before the session check, so the handler sees the response while this
                 // screen has not yet been replaced by the login.
                 if (onResponse) onResponse(*response);  // a payment's journal learns the refusal too
                 // Every call that carries the session meets its end here, and leads to the login.
                 if (isInvalidSession(*response))
                     AppDelegate::SharedInstance()->showLoginScreen(invalidSessionMessage(*response));
             } else if (error) {
                 if (onFailure) onFailure(*error);
                 else self->showCallFailure(*error);
             }
         });
}

void BaseViewController::showCallFailure(const Error& error) {
    // Only errors of the request domain carry words meant for the person; the description of any
    // other failure goes to the log alone.
    const std::string message =
        error.domain == kRequestErrorDomain ? error.localizedDescription : std::string(kConnectionFailedMessage);
    // Calls that fail together (a tab set's first requests) say it once.
    showToastOnce(message);
}

void BaseViewController::showToastOnce(const std::string& message) {
    if (auto* window = appWindow(*this)) {
        auto& toasts = window->toasts();
        // The waiting check matters: if another message is queued behind the same words, this one
        // is queued again so it is also the last thing shown. When three calls fail together with
        // nothing else waiting, the first shows the toast and the other two return here.
        if (auto shown = toasts.current(); shown && shown->text() == message && toasts.waiting() == 0) return;
    }
    showToastOverVisibleScreen(message);
}

void BaseViewController::showToastOverVisibleScreen(const std::string& message) {
    auto* window = appWindow(*this);
    if (!window) return;
    auto seen = window->visibleViewController();
    // Falls back to this screen's view when no visible screen with a loaded view is found.
    window->toasts().show(message, seen && seen->isViewLoaded() ? seen->view() : view());
}

void BaseViewController::askContactAccessPermission(const std::shared_ptr<ui::TextField>& textField) {
    // Stored before permission is known, because the number arrives much later, in
    // takePickedNumber. A second request replaces the target field.
    phoneNumberTxt = textField;
    auto book = platform::environment().addressBook;
    if (!book) {
        platform::log("This device has no contacts");
        return;
    }
    switch (book->authorizationStatus()) {
    case platform::AuthorizationStatus::NotDetermined: {
        auto queue = platform::environment().mainQueue;
        // The permission question can outlast the screen; if the screen is gone by then, the
        // answer is ignored.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The answer may come on another thread: decide on the main queue.
        book->requestAccess([queue, weak](bool granted) {
            auto decide = [weak, granted] {
                auto self = std::static_pointer_cast<BaseViewController>(weak.lock());
                if (!self) return;
                if (granted) self->moveToPickAnContact();
                else self->showWarning("You denied access contact!");
            };
            // The screen is touched only inside `decide`. Without a main queue the answer is
            // dropped, not handled on the wrong thread.
            if (queue) queue->post(decide);
        });
        break;
    }
    case platform::AuthorizationStatus::Authorized:
        moveToPickAnContact();
        break;
    case platform::AuthorizationStatus::Restricted:
    case platform::AuthorizationStatus::Denied:
        showWarning("Go to privacy setting to access contact!");
        break;
    }
}

void BaseViewController::moveToPickAnContact() {
    platform::log("Please pick an contact");
    auto book = platform::environment().addressBook;
    // Without an address book the picker opens with an empty list.
    auto picker = std::make_shared<PeoplePickerNavigationController>(book ? book->people()
                                                                          : std::vector<platform::Person>{});
    picker->setPeoplePickerDelegate(weakAs<PeoplePickerNavigationControllerDelegate>());
    present(picker, true);
}

bool BaseViewController::takePickedNumber(const platform::Person& person, platform::PersonProperty property,
                                          int identifier) {
    // False means only that the wrong kind of property was picked; both delegate methods turn it
    // into a warning.
    if (property != platform::PersonProperty::Phone) return false;
    auto number = person.value(platform::PersonProperty::Phone, identifier);
    if (!number) {
        platform::log("The picked contact has no phone entry %@", {std::to_string(identifier)});
        // Still true, since a phone property was picked: the missing entry is logged, the field
        // keeps its text and no warning appears.
        return true;
    }
    if (phoneNumberTxt) phoneNumberTxt->setText(normalizePhoneNumber(*number));
    return true;
}

void BaseViewController::peoplePickerNavigationControllerDidSelectPerson(PeoplePickerNavigationController&,
                                                                         const platform::Person& person,
                                                                         platform::PersonProperty property,
                                                                         int identifier) {
    // The picker closes by itself after this message.
    if (!takePickedNumber(person, property, identifier)) showWarning("Vui lòng chọn số điện thoại");
}

bool BaseViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    PeoplePickerNavigationController& picker, const platform::Person& person, platform::PersonProperty property,
    int identifier) {
    if (!takePickedNumber(person, property, identifier)) {
        showWarning("Please select a phone number");
        // The picker stays open after this warning, so another entry can be chosen.
        return false;
    }
    // On this path the delegate has to close the picker, as chooseAndAsk does not.
    picker.dismiss(true);
    return false;
}

void BaseViewController::peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker) {
    picker.dismiss(true);
}

std::string BaseViewController::getStringFromCFTypeRef(const std::string& value) {
    return std::string(platform::trimmed(value, platform::kBlanks));
}

std::string BaseViewController::getFullNameFromContact(const platform::Person& person) {
    auto part = [](const std::optional<std::string>& v) { return v ? getStringFromCFTypeRef(*v) : std::string(); };
    // The separators stay when a part is missing: first "A" and last "B" without a middle name
    // give "A  B" with two spaces.
    return platform::format("%@ %@ %@", {part(person.firstName), part(person.middleName), part(person.lastName)});
}

std::string BaseViewController::normalizePhoneNumber(const std::string& number) {
    std::string text;
    // Spaces go first so that a prefix written as "+8 4" still matches below.
    for (char c : number)
        if (c != ' ') text.push_back(c);
    // Must precede the digit filter, which would drop the plus sign and leave "84". For example,
    // "(+84) 912-345" becomes "(+84)912-345", then "(0)912-345", and finally "0912345".
    replaceAll(text, "+84", "0");
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}
