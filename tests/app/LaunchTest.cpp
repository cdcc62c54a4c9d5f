// Launch, the version check and the update alert against a local server.
#include <gtest/gtest.h>

#include "app/StartViewController.h"
#include "screens/account/LoginViewController.h"
#include "service/BuildSettings.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

// One answer to the version request and whether it must bring up the update alert.
struct VersionCase {
    const char* body;
    bool alert;
};

// SetUp points the app at the local server but does not launch it, so that a test can still change
// the preferences that the launch reads. The server is declared before the app and therefore
// outlives it.
class Launch : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
    }
};

TEST_F(Launch, FirstScreenIsLoginInAStackWithHiddenBarAndVersionIsAsked) {
    app.launch();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(app.root());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(app.top<LoginViewController>());
    EXPECT_TRUE(app.window()->isKeyWindow());
    // The request travels on its own time, so the test waits for it to arrive before reading the
    // server's record.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().front().path, AppHarness::general("/version"));
}

TEST_F(Launch, FirstRunShowsTheWelcomeScreenOnceAndItsButtonsReplaceIt) {
    app.prefs()->setBool(true, session::key::FirstRun);
    app.launch();
    auto start = app.top<StartViewController>();
    ASSERT_TRUE(start);
    // The launch itself clears the flag, before any button is tapped, so a second launch would not
    // find it set.
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::FirstRun));
    ASSERT_TRUE(app.tap(*start, "btnStartClicked:"));
    app.settle();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(app.root());
    // A stack of one shows that the login screen replaced the welcome screen instead of being
    // pushed on top of it.
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(nav->viewControllers()[0]));
}

// The answers place the limit between 2 and 3, whether sent as number or text. "10" must alert
// although it sorts before "2" as text, and "2.9" must not, as its integer part is 2. A negative,
// missing or null value shows nothing.
TEST_F(Launch, VersionAnswersDecideTheUpdateAlertByIntegerComparison) {
    const VersionCase cases[] = {
        {R"({"ios": 2})", false},   {R"({"ios": "2"})", false}, {R"({"ios": 3})", true},
        {R"({"ios": 10})", true},   {R"({"ios": "10"})", true}, {R"({"ios": "2.9"})", false},
        {R"({"ios": -1})", false},  {R"({})", false},          {R"({"ios": null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case gets its own server and app, so an alert left by one answer cannot be taken
        // for the next one's.
        TestHttpServer s;
        AppHarness fresh;
        s.reply(AppHarness::general("/version"), Reply{200, "application/json", c.body});
        fresh.useServer(s);
        fresh.launch();
        ASSERT_TRUE(fresh.waitForVersionCheck());
        const bool alerted = fresh.alert() != nullptr;
        EXPECT_EQ(alerted, c.alert);
        if (c.alert) {
            EXPECT_EQ(fresh.alert()->title(), "Thông báo");
            EXPECT_EQ(fresh.alert()->message(),
                      "Vui lòng cập nhật phiên bản mới nhất để trải nghiệm đầy đủ dịch vụ của chúng tôi!");
            EXPECT_EQ(fresh.alert()->buttonTitles(), std::vector<std::string>{"OK"});
        }
    }
}

TEST_F(Launch, UpdateAlertOpensTheStorePageOnOkAndOnASystemCancel) {
    for (bool systemCancel : {false, true}) {
        SCOPED_TRACE(systemCancel);
        TestHttpServer s;
        AppHarness fresh;
        s.reply(AppHarness::general("/version"), Reply{200, "application/json", R"({"ios": 3})"});
        fresh.useServer(s);
        fresh.launch();
        ASSERT_TRUE(fresh.waitForVersionCheck());
        auto alert = fresh.alert();
        ASSERT_TRUE(alert);
        // The alert has a single button, so index 0 is OK. Both ways of closing it must lead to
        // the same page.
        ASSERT_TRUE(systemCancel ? alert->dismissBySystem() : alert->tapButton(0L));
        fresh.settle();
        // Comparing the whole list also proves that the page was opened exactly once.
        EXPECT_EQ(fresh.urls->opened(), std::vector<std::string>{buildsettings::StorePageURL});
        EXPECT_EQ(fresh.alert(), nullptr);
    }
}

TEST_F(Launch, AFailedVersionRequestIsLoggedAndShowsNothing) {
    AppHarness fresh;
    // A port that refuses connections makes the request fail at connect, without waiting for a
    // timeout.
    const int port = AppHarness::refusingPort();
    ASSERT_GT(port, 0);
    fresh.useServer(Endpoints::forHost("127.0.0.1", port, port));
    fresh.launch();
    // The check also counts as finished when it fails; without this wait, the missing alert below
    // would prove nothing.
    ASSERT_TRUE(fresh.waitForVersionCheck());
    EXPECT_TRUE(fresh.log->contains("Could not connect to the server."));
    EXPECT_EQ(fresh.alert(), nullptr);
    EXPECT_TRUE(fresh.top<LoginViewController>());
}

}  // namespace
