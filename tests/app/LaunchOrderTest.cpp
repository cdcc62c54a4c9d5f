// The launch's requests in the order they reach the server: "/version" first, asked before the
// window is shown, then the automatic sign-in of a remembered login.
#include <gtest/gtest.h>

#include "screens/account/LoginViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

TEST(LaunchOrder, TheVersionIsAskedBeforeARememberedLoginIsSent) {
    TestHttpServer server(/*oneAtATime=*/true);  // records in the order the connections were made
    ASSERT_TRUE(server.ok());
    server.reply(AppHarness::driver("/login"),
                 Reply{200, "application/json", R"({"ResponseCode": 0, "AccountID": 7, "mscode": "MS7"})"});
    AppHarness app;
    app.useServer(server);
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    ASSERT_TRUE(app.credentials->setSecret(session::key::Password, "Secret123"));

    app.launch();
    ASSERT_TRUE(server.waitForRequests(2));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].path, AppHarness::general("/version"));
    EXPECT_EQ(requests[1].path, AppHarness::driver("/login"));
    ASSERT_TRUE(app.waitUntil([&] { return std::dynamic_pointer_cast<MainViewController>(app.root()) != nullptr; }));
}

}  // namespace
