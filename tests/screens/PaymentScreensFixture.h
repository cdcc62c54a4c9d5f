#pragma once
// The logged-in application on the payment and history screens: the AppHarness with the real
// BackendManager pointed at two capturing servers (plain HTTP for the driver and taxi bases, TLS
// for the one-time payment), a camera over in-memory frames, and a fixed wall clock.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "platform/capture/PreviewLayer.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "tests/support/QrFrames.h"
#include "tests/support/TestCerts.h"
#include "toolkit/Label.h"
#include "toolkit/Toast.h"

namespace screens_test {

using namespace std::chrono_literals;
using testsupport::Reply;

inline std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline Reply json(const nlohmann::json& body) { return Reply{200, "application/json", body.dump()}; }

inline const std::string kHistoryPath = "/Mavrin/api/driver/history";
inline const std::string kLookupPath = "/Mavrin/api/taxi/checkaccountinfo";
inline const std::string kCustomerLoginPath = "/Mavrin/api/taxi/login";
inline const std::string kPaymentPath = "/Mavrin/api/taxi/payment";
inline const std::string kOneTimePath = "/Mavrin/api/taxi/paymentqrontime";

class PaymentScreens : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = testsupport::TestCerts::shared();
        ASSERT_TRUE(certs.ok) << certs.error;
        ASSERT_TRUE(http.ok());
        tls = std::make_unique<testsupport::TestHttpServer>(certs.serverCert, certs.serverKey);
        ASSERT_TRUE(tls->ok());
        Endpoints endpoints = Endpoints::forHost("127.0.0.1", http.port(), tls->port());
        endpoints.extraCaFile = certs.caFile;
        endpoints.tlsHost = "127.0.0.1";
        endpoints.timeout = 10s;

        auto& env = platform::environment();
        env.camera = camera;
        env.wallClock = [] { return localNoon(2016, 3, 5); };
        http.reply(kHistoryPath, json({{"ResponseCode", 1}, {"DataInfo", "[]"}}));

        app.useServer(endpoints);
        app.launch();
        // The launch's version check is no screen call: wait for it too, or under load it can
        // reach the server after the requests are cleared below.
        ASSERT_TRUE(app.waitForVersionCheck());
        // Logged in as the login screen leaves it: session fields set, the tab bar as the root.
        session::loginSucceeded(*BackendManager::ShareInstance(), *app.prefs(), app.credentials.get(), "0981234567",
                                "123456", JSON{{"ResponseCode", 1}, {"mscode", "MS-7"}});
        main = std::make_shared<MainViewController>();
        app.window()->setRootViewController(main);
        ASSERT_TRUE(app.waitForCalls());
        http.clearRequests();
    }

    void TearDown() override {
        // The client closes its keep-alive connections first, so the servers stop at once.
        main.reset();
        if (app.app()) app.window()->setRootViewController(nullptr);
        app.loop->runPending();
        BackendManager::setShareInstance(nullptr);
        app.loop->runPending();
    }

    // Requests that reached a path of the plain server.
    std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : http.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    std::shared_ptr<InputAmountViewController> amountScreen() { return app.top<InputAmountViewController>(); }

    // Types the amount on the payment tab and opens the scanner with it.
    std::shared_ptr<ZolentViewController> openScanner(const std::string& amount) {
        auto screen = amountScreen();
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        app.type(screen->txtAmountValue, amount);
        app.tap(*screen, "btnNextClicked:");
        app.settle();
        return app.top<ZolentViewController>();
    }

    // Holds a picture up to the camera `times` times and lets the screen act on what it saw.
    void show(const std::shared_ptr<ZolentViewController>& scanner, const platform::capture::Frame& frame,
              int times = 1) {
        auto session = scanner->captureSession;
        ASSERT_NE(session, nullptr) << "the camera is not running";
        for (int n = 0; n < times; ++n) frames->pushStill(frame);
        session->waitUntilIdle();
        app.loop->runPending();
    }
    // A one-time payment of 150.000 that the server accepts with code 98765: its result screen.
    std::shared_ptr<ResultPaymentViewController> payOneTime() {
        tls->reply(kOneTimePath, json({{"Status", 1}, {"ResponseCode", "98765"}}));
        auto scanner = openScanner("150000");
        if (!scanner) return nullptr;
        show(scanner, codeFrame("T4821_1"));
        app.waitForCalls();
        return app.top<ResultPaymentViewController>();
    }
    static platform::capture::Frame codeFrame(const std::string& text) {
        return testsupport::qrFrame(640, 480, text, 220).toFrame();
    }

    std::string toastText() const {
        auto toast = app.window()->toasts().current();
        return toast ? toast->text() : "";
    }

    testsupport::AppHarness app;
    testsupport::TestHttpServer http;
    std::unique_ptr<testsupport::TestHttpServer> tls;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames = std::make_shared<platform::capture::MemoryFrameSource>();
    std::shared_ptr<platform::capture::FixedCamera> camera = std::make_shared<platform::capture::FixedCamera>(
        platform::capture::VideoDevice::over("Test camera", frames));
    std::shared_ptr<MainViewController> main;
};

}  // namespace screens_test
