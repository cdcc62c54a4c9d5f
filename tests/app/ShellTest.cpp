// The screen base and the alert utility: alert callbacks, the overlay, toasts, the bar look,
// the contact flow, the controller registry and the logout clean-up.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/BlockAlertWrapper.h"
#include "app/ControllerRegistry.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/Toast.h"

using testsupport::AppHarness;
using testsupport::TestHttpServer;

namespace {

// Starts each test from a launched app on the login screen. Waiting for the version check keeps
// its request and its outcome from getting mixed up with the alerts, toasts and log lines that a
// test looks for.
class Shell : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    std::shared_ptr<LoginViewController> screen;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        screen = app.top<LoginViewController>();
        ASSERT_TRUE(screen);
    }
    // Builds an alert without a delegate of its own. An empty cancel title stands for no cancel
    // button, which shifts the indices of the others.
    std::shared_ptr<ui::AlertView> alert(std::string cancel, std::vector<std::string> others = {}) {
        return std::make_shared<ui::AlertView>("T", "M", std::weak_ptr<ui::AlertViewDelegate>(), std::move(cancel),
                                               std::move(others));
    }
};

TEST_F(Shell, AlertCallbackRunsOnceWithTheTappedOrCancelIndex) {
    struct Case {
        const char* cancel;
        std::vector<std::string> others;
        bool bySystem;
        long tap;
        long expected;
    };
    // A cancel button takes index 0 and the others follow, so "Khác" is 1. Without a cancel button
    // the first other button is 0, and a dismissal by the system reports -1, as there is no cancel
    // index to give.
    const Case cases[] = {
        {"OK", {}, false, 0, 0},
        {"OK", {"Khác"}, false, 1, 1},
        {"OK", {}, true, 0, 0},
        {"", {"Đăng nhập ngay"}, true, 0, -1},
        {"", {"Đăng nhập ngay"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<long> heard;
        auto a = alert(c.cancel, c.others);
        showWithCompletion(a, [&heard](ui::AlertView&, long index) { heard.push_back(index); }, app.window().get());
        ASSERT_TRUE(a->isVisible());
        ASSERT_TRUE(c.bySystem ? a->dismissBySystem() : a->tapButton(c.tap));
        // The alert is already closed, so a second dismissal is refused and must not reach the
        // callback; the one-element list below confirms it.
        EXPECT_FALSE(a->dismissBySystem());
        EXPECT_EQ(heard, std::vector<long>{c.expected});
    }
}

// Follows two lifetimes through weak pointers: the wrapper attached to the alert and the callback
// that the wrapper holds.
TEST_F(Shell, TheWrapperLivesExactlyAsLongAsItsAlert) {
    std::weak_ptr<void> wrapper;
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> captured = owner;
    {
        auto a = alert("OK");
        showWithCompletion(a, [owner](ui::AlertView&, long) {}, app.window().get());
        // From here the callback's capture is the only owner of the integer, so captured expires
        // exactly when that callback is destroyed.
        owner.reset();
        wrapper = a->associatedObject(BlockAlertWrapper::kAssociationKey);
        EXPECT_FALSE(wrapper.expired());
        // A second call replaces and releases the first wrapper.
        showWithCompletion(a, [](ui::AlertView&, long) {}, app.window().get());
        EXPECT_TRUE(wrapper.expired());
        EXPECT_TRUE(captured.expired());
        // The first wrapper is gone, so the pointer is aimed at the second one for the check after
        // the alert has closed.
        wrapper = a->associatedObject(BlockAlertWrapper::kAssociationKey);
        a->tapButton(0L);
    }
    // Leaving the block drops the test's own reference to the alert; settling lets the window
    // finish closing it, after which nothing may keep the wrapper alive.
    app.settle();
    EXPECT_TRUE(wrapper.expired());
}

TEST_F(Shell, OverlayHidingCoversTheScreenAndTheWindowRootAndIsHarmlessWhenNoneIsUp) {
    screen->hideLoadingView();  // none shown: nothing happens
    auto root = app.root();
    screen->showLoadingInView(screen->view());
    // Keeps the first overlay at hand, since the second call below may change which one the
    // screen's hud refers to.
    auto own = screen->hud;
    screen->showLoadingInView(root->view());
    EXPECT_EQ(own->text(), "Loading...");
    EXPECT_TRUE(ui::LoadingOverlay::isShownIn(*screen->view()));
    EXPECT_TRUE(ui::LoadingOverlay::isShownIn(*root->view()));
    EXPECT_FALSE(screen->tap("btnLoginClicked:"));  // the overlay takes the touches
    // One call has to take down both overlays, the one in the screen's own view and the one in the
    // window root's.
    screen->hideLoadingView();
    EXPECT_FALSE(ui::LoadingOverlay::isShownIn(*screen->view()));
    EXPECT_FALSE(ui::LoadingOverlay::isShownIn(*root->view()));
    // Hidden overlays stop counting as shown at once, but they may stay in the view tree until the
    // app settles; only then must both lists be empty.
    app.settle();
    EXPECT_TRUE(ui::LoadingOverlay::allIn(*screen->view()).empty());
    EXPECT_TRUE(ui::LoadingOverlay::allIn(*root->view()).empty());
}

// The clock is advanced by hand, so each opacity is read at a known moment: 250 + 1740 = 1990 ms,
// then 2150 ms and 2310 ms. The tolerances leave room for the step in which a fade is drawn.
TEST_F(Shell, TwoToastsComeOneAfterAnotherOnTheClock) {
    using namespace std::chrono_literals;
    screen->showToastWithMessage("Một");
    screen->showToastWithMessage("Hai");
    auto& toasts = app.window()->toasts();
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->text(), "Một");
    // The second toast waits in the queue and does not replace or cover the first.
    EXPECT_EQ(toasts.waiting(), 1u);
    app.advance(250ms);
    EXPECT_NEAR(toasts.current()->alpha(), 0.5, 0.05);
    app.advance(1740ms);  // 1.99 s: fully shown, fade-out not started
    EXPECT_DOUBLE_EQ(toasts.current()->alpha(), 1);
    app.advance(160ms);  // 2.15 s: half-way through the 0.3 s fade-out
    EXPECT_NEAR(toasts.current()->alpha(), 0.5, 0.06);
    EXPECT_EQ(toasts.current()->text(), "Một");
    app.advance(160ms);  // 2.31 s: the first is gone, the second has come
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->text(), "Hai");
    EXPECT_EQ(toasts.waiting(), 0u);
    // The second toast gets a full run of its own, counted from when it appeared, and leaves
    // nothing behind it.
    app.advance(2310ms);
    EXPECT_EQ(toasts.current(), nullptr);
}

// Two failures at nearly the same time must not queue two identical toasts, which would keep the
// same message up for twice as long.
TEST_F(Shell, CallsThatFailTogetherShowOneConnectionToastOverTheScreenShown) {
    // The tab set's history and account requests, both refused, while the payment tab shows.
    app.useServer(Endpoints::forHost("127.0.0.1", AppHarness::refusingPort(), AppHarness::refusingPort()));
    app.window()->setRootViewController(std::make_shared<MainViewController>());
    // Both calls must have ended before the queue is read, or a second toast could still be on its
    // way.
    ASSERT_TRUE(app.waitForCalls());
    auto& toasts = app.window()->toasts();
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->text(), BaseViewController::kConnectionFailedMessage);
    EXPECT_EQ(toasts.waiting(), 0u);
    auto shown = app.top<InputAmountViewController>();
    ASSERT_TRUE(shown);
    // The toast belongs to the payment screen, the one in view, although the requests were made
    // for the other two tabs.
    EXPECT_EQ(toasts.current()->superview(), shown->view());
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(Shell, NavigationBarLookIsAppliedApplicationWide) {
    auto& look = ui::NavigationBar::appearance().looks();
    ASSERT_TRUE(look.barTintColor);
    EXPECT_EQ(look.barTintColor->hex(), "#00695C");
    EXPECT_EQ(look.titleTextColor, ui::Color::white());
    EXPECT_EQ(look.backgroundImage, std::optional<std::string>(""));
    auto nav = screen->navigationController();
    // The cast matters: the screen has several base classes, and the delegate part need not start
    // at the same address as the whole object.
    EXPECT_EQ(nav->interactivePopDelegate().get(), static_cast<ui::GestureRecognizerDelegate*>(screen.get()));
}

// Every "+84" becomes "0", wherever it stands, and other characters that are not digits are
// dropped. So "(+84) 912-345-678" gives "0912345678", "0+8412" gives "0012" and "+84+84" gives
// "00". A leading 84 without the plus stays as it is.
TEST_F(Shell, PickedNumbersAreNormalised) {
    struct Case {
        const char *picked, *field;
    };
    const Case cases[] = {
        {"+84 91 234 5678", "0912345678"}, {"(+84) 912-345-678", "0912345678"}, {"0912 345 678", "0912345678"},
        {"84912345678", "84912345678"},   {"0+8412", "0012"},                  {"+84+84", "00"},
        {"abc", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseViewController::normalizePhoneNumber(c.picked), c.field) << c.picked;
}

// Trimming removes spaces and tabs at the ends but keeps line breaks. The full name joins three
// trimmed parts with single spaces even when some are empty, so a first name alone ends in two
// spaces.
TEST_F(Shell, ContactTextHelpers) {
    EXPECT_EQ(BaseViewController::getStringFromCFTypeRef(" \tLan \t"), "Lan");
    EXPECT_EQ(BaseViewController::getStringFromCFTypeRef("\nLan\n"), "\nLan\n");
    platform::Person onlyFirst;
    onlyFirst.firstName = " Lan ";
    EXPECT_EQ(BaseViewController::getFullNameFromContact(onlyFirst), "Lan  ");
    platform::Person full;
    full.firstName = "Nguyễn";
    full.middleName = "Thị";
    full.lastName = "Lan";
    EXPECT_EQ(BaseViewController::getFullNameFromContact(full), "Nguyễn Thị Lan");
}

// A contact with two numbers and one e-mail address. The tests choose an entry by its identifier:
// 7 and 8 are the phones, 9 is the e-mail.
platform::Person lan() {
    platform::Person p;
    p.recordId = 1;
    p.firstName = "Lan";
    p.phones = {{7, "mobile", "+84 91 234 5678"}, {8, "home", "024 3826 1234"}};
    p.emails = {{9, "work", "lan@example.com"}};
    return p;
}

// Goes through both ways in which the picker can answer, with the access question put to the user
// just the first time.
TEST_F(Shell, FirstContactUseAsksOnceThenThePickerFillsTheField) {
    app.contacts->add(lan());
    app.contacts->setAnswer(true);
    ASSERT_TRUE(screen->btnContact->tap());
    app.contacts->waitIdle();  // the answer comes from the book's own thread
    ASSERT_TRUE(app.waitUntil([&] { return screen->presentedViewController() != nullptr; }));
    app.settle();
    auto picker = std::dynamic_pointer_cast<PeoplePickerNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(app.log->contains("Please pick an contact"));
    ASSERT_EQ(picker->people().size(), 1u);
    // Identifier 8 is the second number, "024 3826 1234", so the field shows that the chosen entry
    // is used and not simply the first.
    picker->choose(picker->people()[0], platform::PersonProperty::Phone, 8);
    app.settle();
    EXPECT_EQ(screen->txtPhoneNumber->text(), "02438261234");
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(app.contacts->requestCount(), 1);

    // Authorized now: straight to the picker; the older answer closes it from the screen.
    ASSERT_TRUE(screen->btnContact->tap());
    app.settle();
    picker = std::dynamic_pointer_cast<PeoplePickerNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    // False tells the picker not to carry on with its own action for the entry. The number with
    // identifier 7 reaches the field normalised, "+84 91 234 5678" as "0912345678".
    EXPECT_FALSE(picker->chooseAndAsk(picker->people()[0], platform::PersonProperty::Phone, 7));
    app.settle();
    EXPECT_EQ(screen->txtPhoneNumber->text(), "0912345678");
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(app.contacts->requestCount(), 1);
}

// An e-mail entry is picked through both answers. Each has its own message, and they differ in who
// closes the picker.
TEST_F(Shell, PickingSomethingElseThanANumberWarnsAndKeepsTheField) {
    // Access is granted beforehand, so the picker opens without a question and there is no answer
    // to wait for.
    app.contacts->setStatus(platform::AuthorizationStatus::Authorized);
    app.contacts->add(lan());
    screen->txtPhoneNumber->setText("0981234567");
    struct Case {
        bool older;
        const char* message;
    };
    for (const Case& c : {Case{false, "Vui lòng chọn số điện thoại"}, Case{true, "Please select a phone number"}}) {
        screen->askContactAccessPermission(screen->txtPhoneNumber);
        app.settle();
        auto picker = std::dynamic_pointer_cast<PeoplePickerNavigationController>(screen->presentedViewController());
        ASSERT_TRUE(picker);
        if (c.older) {
            EXPECT_FALSE(picker->chooseAndAsk(picker->people()[0], platform::PersonProperty::Email, 9));
            app.settle();
            EXPECT_EQ(screen->presentedViewController(), picker);  // the screen does not close it
            // In the older way the picker stays up after the refusal, so the test closes it
            // itself; the warning is looked for after that.
            picker->cancel();
        } else {
            picker->choose(picker->people()[0], platform::PersonProperty::Email, 9);
        }
        app.settle();
        ASSERT_TRUE(app.alert());
        EXPECT_EQ(app.alert()->title(), "Warning");
        EXPECT_EQ(app.alert()->message(), c.message);
        EXPECT_EQ(app.alert()->buttonTitles(), std::vector<std::string>{"OK"});
        // Each round must close its alert, or the next one would find the old warning still
        // showing.
        app.alert()->tapButton(0L);
        EXPECT_EQ(screen->txtPhoneNumber->text(), "0981234567");
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

// The refusal is given once, in answer to the question. Later attempts find the access already
// settled and point to the settings instead.
TEST_F(Shell, RefusedThenDeniedAndRestrictedAccessWarn) {
    app.contacts->setAnswer(false);
    screen->askContactAccessPermission(screen->txtPhoneNumber);
    app.contacts->waitIdle();
    ASSERT_TRUE(app.waitUntil([&] { return app.alert() != nullptr; }));
    EXPECT_EQ(app.alert()->title(), "Warning");
    EXPECT_EQ(app.alert()->message(), "You denied access contact!");
    app.alert()->tapButton(0L);

    // The first round runs with the status that the refusal left behind, the second with
    // Restricted. Both warn during the call itself, so no waiting is needed here.
    for (int i = 0; i < 2; ++i) {
        if (i == 1) app.contacts->setStatus(platform::AuthorizationStatus::Restricted);
        screen->askContactAccessPermission(screen->txtPhoneNumber);
        ASSERT_TRUE(app.alert());
        EXPECT_EQ(app.alert()->message(), "Go to privacy setting to access contact!");
        app.alert()->tapButton(0L);
    }
    // Only the first attempt may have asked; the two later ones must not ask again.
    EXPECT_EQ(app.contacts->requestCount(), 1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// Checks the class as well as the name, since a name registered with the wrong factory would still
// produce a screen.
TEST_F(Shell, TheLaunchRegistersEveryScreenOpenedByName) {
    // Each lambda returns the cast pointer, which std::function turns into a bool: null, for an
    // object of another class, becomes false.
    const std::vector<std::pair<std::string, std::function<bool(const ui::ViewController*)>>> screens = {
        {"LoginViewController", [](auto* c) { return dynamic_cast<const LoginViewController*>(c); }},
        {"RegisterViewController", [](auto* c) { return dynamic_cast<const RegisterViewController*>(c); }},
        {"AccountViewController", [](auto* c) { return dynamic_cast<const AccountViewController*>(c); }},
        {"HistoryViewController", [](auto* c) { return dynamic_cast<const HistoryViewController*>(c); }},
        {"InputAmountViewController", [](auto* c) { return dynamic_cast<const InputAmountViewController*>(c); }},
    };
    for (const auto& [name, isOfClass] : screens) {
        auto controller = controllers::create(name);
        EXPECT_TRUE(isOfClass(controller.get())) << name;
        EXPECT_EQ(controller->layoutName(), name);
    }
}

// Takes one unused name through the registry's states: unknown, registered with a factory that
// yields nothing, registered properly, and removed.
TEST_F(Shell, AScreenAskedForAndNotRegisteredIsALoudError) {
    const std::string name = "NoSuchViewController";
    EXPECT_FALSE(controllers::isRegistered(name));
    EXPECT_THROW(controllers::create(name), std::logic_error);
    EXPECT_TRUE(app.log->contains("No screen is registered as NoSuchViewController"));

    // A factory that returns null is treated like a missing one, so a caller of create never
    // receives a null screen in either case.
    controllers::registerController(name, [] { return nullptr; });
    EXPECT_THROW(controllers::create(name), std::logic_error);
    // Registering the name again replaces the earlier factory.
    controllers::registerController(name, [] { return std::make_shared<LoginViewController>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(controllers::create(name)));
    // The registry is not part of the fixture, so the name is taken out again to keep it from
    // reaching other tests.
    controllers::unregisterController(name);
    EXPECT_FALSE(controllers::isRegistered(name));
}

// Fills in everything a login leaves behind, then checks item by item what the clean-up removes
// and what it keeps.
TEST_F(Shell, ClearLoginDataDropsTheFlagAndTheStoredLoginButKeepsFirstRunAndMscode) {
    auto prefs = app.prefs();
    app.app()->setLoginStatus(true);
    prefs->setBool(true, session::key::IsRememberLogin);
    prefs->setBool(false, session::key::FirstRun);
    // Mscode gets the same value as the rest, so finding "v" under it afterwards shows that it was
    // passed over.
    for (auto* key : {session::key::AccountName, session::key::AccountID, session::key::AvatarAccount,
                      session::key::AccountTypeID, session::key::Mscode})
        prefs->setString("v", key);
    app.credentials->setSecret(session::key::Password, "Secret123");
    app.app()->ClearLoginData();
    EXPECT_FALSE(app.app()->isLogin());
    // The flag is stored as false and not removed, which reading it with boolForKey might not tell
    // apart.
    EXPECT_EQ(prefs->objectForKey(session::key::IsRememberLogin), std::optional<SettingsStore::Value>(false));
    for (auto* key : {session::key::AccountName, session::key::AccountID, session::key::AvatarAccount,
                      session::key::AccountTypeID})
        EXPECT_FALSE(prefs->objectForKey(key)) << key;
    EXPECT_FALSE(app.credentials->secret(session::key::Password));
    EXPECT_EQ(prefs->stringForKey(session::key::Mscode), "v");
    // Tests that the entry exists, not its value: it was stored as false above and must still be
    // there.
    EXPECT_TRUE(prefs->objectForKey(session::key::FirstRun));
}

}  // namespace
