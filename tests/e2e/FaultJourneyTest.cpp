// The headless application against a server that misbehaves: between the app and the sandbox
// stands a MisbehavingServer that forwards, or refuses, closes mid-response, stalls, answers a
// TLS client with plain text, sends megabytes of junk, answers 500 with JSON or drops a reply the
// sandbox has already acted on. On the payment screens and the history list: the overlay comes
// down, the transport error is logged, the connection toast shows (not for a payment the server
// may have taken), nothing is sent twice, and once the server behaves again the same screen goes on.
// A payment whose request may have reached the sandbox is settled from the sandbox's history;
// "charged" is always counted in the sandbox's own records.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"
#include "service/PaymentJournal.h"
#include "service/Session.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/QrFrames.h"
#include "tests/support/TestCerts.h"
#include "toolkit/Toast.h"

using namespace std::chrono_literals;
using testsupport::Fault;
using testsupport::MisbehavingServer;

namespace {

struct FaultCase {
    const char* name;
    Fault fault;
    const char* logged;  // a piece of the transport error's description
};

// What each fault looks like to the application.
const FaultCase kFaults[] = {
    {"Refused", Fault::Refuse, "Could not connect to the server."},
    {"ClosedMidResponse", Fault::CloseMidResponse, "partial"},
    {"Stalled", Fault::Stall, "The request timed out."},
    {"HugeJunkBody", Fault::HugeBody, "isn't in the correct format"},
    {"Status500WithJson", Fault::Error500Json, "internal server error (500)"},
};

// A short time-out for the stall; everything else answers on loopback well within it.
constexpr auto kStallTimeout = 1500ms;

class FaultJourney : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        std::string error;
        server = testsupport::startSandbox(data.path() / "sandbox", error);
        ASSERT_TRUE(server) << error;
        plain = std::make_unique<MisbehavingServer>(Fault::None, server->httpPort());
        oneTime = std::make_unique<MisbehavingServer>(Fault::None, server->tlsPort(), true);
        ASSERT_TRUE(plain->ok() && oneTime->ok());

        platform::environment().camera = camera;
        app.useServer(endpoints());
        app.launch();
        main = testsupport::signInAsDemoDriver(app);
        ASSERT_TRUE(main);
    }

    void TearDown() override {
        if (app.app()) app.window()->setRootViewController(nullptr);
        app.loop->runPending();
        BackendManager::setShareInstance(nullptr);
        app.loop->runPending();
        if (plain) plain->stop();
        if (oneTime) oneTime->stop();
        if (server) server->stop();
    }

    // Every base through the misbehaving servers; the one-time base over plain HTTP to its own
    // (which speaks TLS to the sandbox), so each fault can be played on it.
    Endpoints endpoints() const {
        Endpoints e = Endpoints::forHost("127.0.0.1", plain->port(), oneTime->port());
        e.taxiTls = "http://127.0.0.1:" + std::to_string(oneTime->port()) + "/Mavrin/api/taxi";
        e.timeout = kStallTimeout;
        return e;
    }

    // Another endpoints value for the logged-in app (a new client, the session carried over).
    void repoint(const Endpoints& e) {
        auto old = BackendManager::ShareInstance();
        app.useServer(e);
        auto now = BackendManager::ShareInstance();
        now->accountID = old->accountID;
        now->passwordKey = old->passwordKey;
        now->sessionKey = old->sessionKey;
        now->account = old->account;
        now->mscode = old->mscode;
    }

    std::shared_ptr<ZolentViewController> openScanner() {
        auto screen = app.top<InputAmountViewController>();
        if (!screen) return nullptr;
        app.type(screen->txtAmountValue, "150000");
        app.tap(*screen, "btnNextClicked:");
        app.settle();
        return app.top<ZolentViewController>();
    }

    void show(const std::shared_ptr<ZolentViewController>& scanner, const std::string& text) {
        ASSERT_NE(scanner->captureSession, nullptr);
        frames->pushStill(testsupport::qrFrame(640, 480, text, 220).toFrame());
        scanner->captureSession->waitUntilIdle();
        ASSERT_TRUE(app.waitForCalls());
    }

    // Today's records as the sandbox lists them, asked directly (not through the misbehaving hop).
    std::vector<History> todaysHistory() {
        sandbox::Body body(JSON{{"mscode", BackendManager::ShareInstance()->mscode.value_or("")},
                                {"SaleAccount", sandbox::demo::DriverPhone},
                                {"Username", ""},
                                {"FromDate", today()},
                                {"ToDate", today()},
                                {"Transid", "-1"}});
        JSON r = server->payments().history(body).answer();
        return r.contains("DataInfo") ? historiesFromDataInfo(r["DataInfo"]) : std::vector<History>{};
    }
    // A refused connection never carries the request; every other fault sees it exactly once,
    // and after each of them the request may have reached the server.
    static std::size_t sentOnce() { return GetParam().fault == Fault::Refuse ? 0u : 1u; }
    static bool outcomeUnknown() { return GetParam().fault != Fault::Refuse; }
    static std::string today() { return InputRules::dateString(platform::wallNow(), "yyyy-MM-dd"); }

    // The call ended without a response: no overlay, the error in the log, no alert, and the
    // connection toast when `toast`.
    void expectFailure(const char* piece, bool toast) {
        EXPECT_EQ(app.alert(), nullptr) << app.alert()->message();
        auto shown = app.window()->toasts().current();
        EXPECT_EQ(shown ? shown->text() : "", toast ? BaseViewController::kConnectionFailedMessage : "");
        expectLogged(piece);
    }
    void expectLogged(const char* piece) {
        EXPECT_FALSE(app.overlayUp());
        const auto lines = app.log->lines();
        EXPECT_TRUE(logged(piece)) << "no log line with \"" << piece << "\"; last: " << (lines.empty() ? "" : lines.back());
    }

    // Pays `serial` by card up to the password; returns the screen.
    std::shared_ptr<PaymentViewController> cardScreen(const sandbox::demo::CardHolder& holder) {
        auto scanner = openScanner();
        if (!scanner) return nullptr;
        show(scanner, holder.serial);
        auto card = app.top<PaymentViewController>();
        if (!card) return nullptr;
        app.type(card->txtAmountValue, "150000");
        app.tap(*card, "btnNextClicked:");
        app.type(card->txtPassword, holder.password);
        return card;
    }

    // Waits (real time) for the toast or the alert that tells `text`; the virtual clock stands.
    bool waitForToast(const std::string& text) {
        return app.waitUntil([&] {
            auto t = app.window()->toasts().current();
            return t && t->text() == text;
        });
    }
    bool waitForAlert(const std::string& text) {
        return app.waitUntil([&] { return app.alert() && app.alert()->message() == text; });
    }
    // Moves the virtual clock a second at a time, answers handled in between, until `done`.
    bool advanceUntil(const std::function<bool()>& done, platform::Duration limit = 10min) {
        for (platform::Duration passed{}; passed < limit; passed += 1s) {
            app.loop->runUntil(done, 50ms);
            if (done()) return true;
            app.advance(1s);
        }
        return done();
    }
    bool logged(const std::string& piece) const {
        const auto lines = app.log->lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    }
    static std::vector<JournalEntry> journal() {
        return PaymentJournal(BackendManager::ShareInstance()->prefs).entries();
    }

    std::shared_ptr<HistoryViewController> openHistoryTab() {
        main->setTabbarIndex(0);
        app.loop->runPending();
        EXPECT_TRUE(app.waitForCalls());
        return app.top<HistoryViewController>();
    }

    testsupport::TempDir data{"farepay-e2e-fault"};
    std::unique_ptr<sandbox::Server> server;
    std::unique_ptr<MisbehavingServer> plain, oneTime;
    testsupport::AppHarness app;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames = std::make_shared<platform::capture::MemoryFrameSource>();
    std::shared_ptr<platform::capture::FixedCamera> camera = std::make_shared<platform::capture::FixedCamera>(
        platform::capture::VideoDevice::over("Test camera", frames));
    std::shared_ptr<MainViewController> main;
};

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

TEST_P(FaultJourney, AFailedOneTimePaymentIsCheckedOrQuietAndTheSameCodeIsPaidOnceLater) {
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    const auto before = todaysHistory().size();
    oneTime->setFault(GetParam().fault, "/paymentqrontime");
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());

    EXPECT_EQ(app.topScreen(), scanner);
    if (outcomeUnknown()) {
        // The request may have reached the sandbox: not known until its settle window has
        // passed, and then its history says it did not.
        ASSERT_TRUE(waitForToast(JournaledPayment::kUndetermined));
        EXPECT_EQ(scanner->captureSession, nullptr);
        ASSERT_TRUE(advanceUntil([&] {
            auto t = app.window()->toasts().current();
            return t && t->text() == JournaledPayment::kNotDone;
        }));
        expectLogged(GetParam().logged);
        ASSERT_NE(scanner->captureSession, nullptr);
        EXPECT_TRUE(scanner->captureSession->isRunning());  // a new payment may be made
        EXPECT_EQ(journal().back().state, JournalEntry::State::NotPaid);
    } else {
        // Nothing left the app: the call ends as any other. The camera stays stopped.
        expectFailure(GetParam().logged, true);
    }
    EXPECT_EQ(oneTime->count("/paymentqrontime"), sentOnce());
    EXPECT_EQ(todaysHistory().size(), before);

    oneTime->setFault(Fault::None);
    scanner->backButtonClicked();  // the navigation bar's back button
    app.settle();
    ASSERT_NE(app.top<InputAmountViewController>(), nullptr) << (app.topScreen() ? app.topScreen()->layoutName() : "");
    // The screen left is gone, and its camera with it (its run may have started again).
    std::weak_ptr<ZolentViewController> left = scanner;
    scanner.reset();
    app.settle();
    EXPECT_TRUE(left.expired());
    scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr) << (app.window()->toasts().current() ? app.window()->toasts().current()->text() : "");
    EXPECT_EQ(todaysHistory().size(), before + 1);
    EXPECT_FALSE(app.overlayUp());
}

TEST_P(FaultJourney, AFailedCardPaymentIsCheckedOrQuietAndOneRetryPaysOnce) {
    const auto& holder = sandbox::demo::CardHolders[0];
    const auto before = todaysHistory().size();
    auto card = cardScreen(holder);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->view(), card->passView);
    plain->setFault(GetParam().fault, "/payment");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls());

    if (outcomeUnknown()) {
        ASSERT_TRUE(waitForAlert(JournaledPayment::kUndetermined));
        app.alert()->tapButton(0);
        app.settle();
        EXPECT_FALSE(card->btnNextViewPass->isEnabled());  // still checked: not paid again
        ASSERT_TRUE(advanceUntil([&] { return app.alert() && app.alert()->message() == JournaledPayment::kNotDone; }));
        expectLogged(GetParam().logged);
        app.alert()->tapButton(0);
        app.settle();
        EXPECT_TRUE(card->btnNextViewPass->isEnabled());
    } else {
        // A refused connection already refuses the holder's login, before any payment goes out.
        expectFailure(GetParam().logged, true);
    }
    EXPECT_EQ(app.topScreen(), card);
    EXPECT_EQ(plain->count("/payment"), sentOnce());
    EXPECT_EQ(todaysHistory().size(), before);

    plain->setFault(Fault::None);
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr) << (app.alert() ? app.alert()->message() : "");
    EXPECT_EQ(todaysHistory().size(), before + 1);
}

TEST_P(FaultJourney, HistoryFailureShowsTheToastKeepsItsRowsAndSearchesAgain) {
    auto history = openHistoryTab();
    ASSERT_NE(history, nullptr);
    const auto rows = history->tbHistory->numberOfRowsInSection(0);
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    sandbox::Body pay(JSON{{"PaymentInfo", code->code}, {"mscode", BackendManager::ShareInstance()->mscode.value_or("")},
                           {"Amount", 150000}, {"Description", "Thanh toan"},
                           {"SaleAccount", sandbox::demo::DriverPhone}, {"Distributorcode", ""},
                           {"AppOS", ""}, {"securetype", "2"}});
    ASSERT_GE(integerValue(server->payments().paymentOneTime(pay), "Status"), 1);

    plain->setFault(GetParam().fault, "/history");
    const auto sent = plain->count("/history");
    app.tap(*history, "btnSearchClicked:");
    ASSERT_TRUE(app.waitForCalls());
    expectFailure(GetParam().logged, true);
    EXPECT_EQ(history->tbHistory->numberOfRowsInSection(0), rows);  // the list is not changed
    EXPECT_EQ(plain->count("/history"), sent + sentOnce());

    plain->setFault(Fault::None);
    app.tap(*history, "btnSearchClicked:");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_FALSE(app.overlayUp());
    EXPECT_EQ(history->tbHistory->numberOfRowsInSection(0), std::min(rows + 1, 5));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultJourney, ::testing::ValuesIn(kFaults), caseName);

// The one-time base proper (https) where the handshake cannot succeed: a plain-text server, or
// a TLS server whose certificate no anchor of the app vouches for. Then the real TLS base.
class TlsFaultJourney : public FaultJourney {};

TEST_F(TlsFaultJourney, AFailedHandshakeSendsNothingAndTheRealBasePaysTheCodeOnce) {
    const auto& certs = testsupport::TestCerts::shared();
    testsupport::TestHttpServer wrongCert(certs.untrustedCert, certs.untrustedKey);
    ASSERT_TRUE(wrongCert.ok());
    MisbehavingServer plainText(Fault::GarbageTls);
    ASSERT_TRUE(plainText.ok());
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    const auto before = todaysHistory().size();

    struct Case {
        const char* name;
        int port;
        const char* logged;
    };
    for (const Case& c : {Case{"plain-text server", plainText.port(), "SSL error"},
                          Case{"untrusted certificate", wrongCert.port(), "certificate for this server is invalid"}}) {
        SCOPED_TRACE(c.name);
        Endpoints e = endpoints();
        e.taxiTls = "https://127.0.0.1:" + std::to_string(c.port) + "/Mavrin/api/taxi";
        e.extraCaFile = certs.caFile;
        e.tlsHost = "127.0.0.1";
        repoint(e);
        app.log->clear();
        auto scanner = openScanner();
        ASSERT_NE(scanner, nullptr);
        show(scanner, code->qrText());
        expectFailure(c.logged, true);  // nothing crossed the handshake: the call ends as any other
        EXPECT_EQ(app.topScreen(), scanner);
        scanner->backButtonClicked();
        app.settle();
    }
    EXPECT_GE(plainText.tlsAttempts(), 1u);  // the client did try
    EXPECT_TRUE(plainText.requests().empty());
    EXPECT_TRUE(wrongCert.requests().empty());  // no request crossed a bad handshake
    EXPECT_EQ(todaysHistory().size(), before);

    Endpoints e = endpoints();
    e.taxiTls = "https://127.0.0.1:" + std::to_string(server->tlsPort()) + "/Mavrin/api/taxi";
    e.extraCaFile = certs.caFile;
    e.tlsHost = "127.0.0.1";
    repoint(e);
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    const auto lines = app.log->lines();
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr)
        << (app.window()->toasts().current() ? app.window()->toasts().current()->text() : "")
        << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(todaysHistory().size(), before + 1);
}

// The sandbox records the payment, the reply never reaches the app. The request is sent once
// (not again behind the user's back), the sandbox's history settles it, and the result shows the
// code of the one charge.
class LostAnswerJourney : public FaultJourney {
protected:
    // A first payment leaves a kept-alive connection to the one-time base, as in real use; its
    // transaction code.
    std::string payOnce(const std::string& qrText) {
        auto scanner = openScanner();
        if (!scanner) return {};
        show(scanner, qrText);
        auto result = app.top<ResultPaymentViewController>();
        if (!result) return {};
        result->btnHomeClicked(*scanner->view());
        app.settle();
        return result->txtMGD.substr(5);
    }
    // The result on top, with the code of the sandbox's newest record: charged once, `before` + 1.
    void expectResultOfTheOneCharge(std::size_t before) {
        ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }))
            << (app.alert() ? app.alert()->message()
                            : app.window()->toasts().current() ? app.window()->toasts().current()->text() : "");
        app.settle();
        const auto recorded = todaysHistory();
        ASSERT_EQ(recorded.size(), before + 1);
        const std::string transid = recorded.front().transid().value_or("");
        auto result = app.top<ResultPaymentViewController>();
        EXPECT_EQ(result->lblMGD->text(), "PG - " + transid);
        EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
        EXPECT_EQ(journal().back().state, JournalEntry::State::Paid);
        EXPECT_EQ(journal().back().transid, transid);
    }
    std::string historyRowDesc(int row) {
        auto history = openHistoryTab();
        if (!history || history->tbHistory->numberOfRowsInSection(0) <= row) return {};
        auto cell = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, row}));
        return cell ? cell->lbDesc->text() : std::string();
    }
};

TEST_F(LostAnswerJourney, AOneTimeAnswerLostAfterTheSandboxActedShowsItsResultAndScanningSendsNothing) {
    auto warm = server->payments().issueOneTimeCode("", 0, "");
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(warm && code);
    ASSERT_FALSE(payOnce(warm->qrText()).empty());
    const auto before = todaysHistory().size();
    const auto sent = oneTime->count("/paymentqrontime");

    oneTime->setFault(Fault::DropReply, "/paymentqrontime");
    plain->setFault(Fault::Error500Json, "/history");  // the first check fails: the screen waits
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    ASSERT_TRUE(app.waitUntil([&] { return logged("internal server error (500)"); }));
    EXPECT_EQ(scanner->lbScanHint->text(), ZolentViewController::kChecking);
    EXPECT_EQ(scanner->captureSession, nullptr);  // no code is taken while the payment is checked
    EXPECT_EQ(app.window()->toasts().current(), nullptr);

    oneTime->setFault(Fault::None);
    plain->setFault(Fault::None);
    ASSERT_TRUE(advanceUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));  // the next try
    expectResultOfTheOneCharge(before);
    EXPECT_EQ(oneTime->count("/paymentqrontime"), sent + 1);

    // The spent code scanned again is refused by the sandbox, charges nothing, and shows the
    // payment that spent it.
    const std::string shown = app.top<ResultPaymentViewController>()->lblMGD->text();
    app.top<ResultPaymentViewController>()->btnHomeClicked(*scanner->view());
    app.settle();
    scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr);
    EXPECT_EQ(app.top<ResultPaymentViewController>()->lblMGD->text(), shown);
    EXPECT_EQ(todaysHistory().size(), before + 1);
}

TEST_F(LostAnswerJourney, ACardAnswerLostAfterTheSandboxActedShowsItsResultAndASecondTapSendsNothing) {
    const auto& holder = sandbox::demo::CardHolders[0];
    auto card = cardScreen(holder);
    ASSERT_NE(card, nullptr);
    const auto before = todaysHistory().size();
    plain->setFault(Fault::DropReply, "/payment");
    plain->alsoFault(Fault::Error500Json, "/history");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.waitUntil([&] { return logged("internal server error (500)"); }));
    EXPECT_EQ(plain->count("/payment"), 1u);
    EXPECT_FALSE(card->btnNextViewPass->isEnabled());
    EXPECT_EQ(card->btnNextViewPass->title(ui::ControlState::Normal), PaymentViewController::kChecking);

    // The driver taps "Thanh toán" again while the outcome is unknown: no log-in, no payment.
    const auto logins = plain->count("/login");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(plain->count("/login"), logins);
    EXPECT_EQ(plain->count("/payment"), 1u);

    plain->setFault(Fault::None);
    ASSERT_TRUE(advanceUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    expectResultOfTheOneCharge(before);
    EXPECT_EQ(plain->count("/payment"), 1u);
}

// The payment reaches the sandbox after the client's time-out: a history asked at once does not
// list it, and that proves nothing. The driver taps pay again: the same payment is checked, not
// sent; once the late charge lands it is found and shown. One charge.
TEST_F(LostAnswerJourney, ALateRequestHeldPastTheTimeOutThenPaidAgainIsChargedOnce) {
    const auto& holder = sandbox::demo::CardHolders[0];
    auto card = cardScreen(holder);
    ASSERT_NE(card, nullptr);
    const auto before = todaysHistory().size();
    plain->setLateBy(kStallTimeout + 1s);
    plain->setFault(Fault::DeliverLate, "/payment");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(waitForAlert(JournaledPayment::kUndetermined));  // timed out, nothing listed yet
    EXPECT_TRUE(logged("The request timed out."));
    EXPECT_EQ(todaysHistory().size(), before);
    app.alert()->tapButton(0);
    app.settle();

    // Paid again while the charge is still on its way: nothing goes out.
    const auto logins = plain->count("/login");
    app.tap(*card, "btnNextViewPassClicked:");
    app.settle();
    EXPECT_EQ(plain->count("/login"), logins);
    EXPECT_EQ(plain->count("/payment"), 1u);

    ASSERT_TRUE(app.waitUntil([&] { return plain->held() == 0 && todaysHistory().size() == before + 1; }, 15s));
    plain->setFault(Fault::None);
    ASSERT_TRUE(advanceUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    expectResultOfTheOneCharge(before);
    EXPECT_EQ(plain->count("/payment"), 1u);
}

// Two rides at the same fare, the second answer lost: it is matched to its own record.
TEST_F(LostAnswerJourney, TwoSameAmountPaymentsInARowEachGetTheirOwnRecord) {
    auto first = server->payments().issueOneTimeCode("", 0, "");
    auto second = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(first && second);
    const std::string firstCode = payOnce(first->qrText());
    ASSERT_FALSE(firstCode.empty());
    const auto before = todaysHistory().size();

    oneTime->setFault(Fault::DropReply, "/paymentqrontime");
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, second->qrText());
    expectResultOfTheOneCharge(before);
    const auto entries = journal();
    ASSERT_GE(entries.size(), 2u);
    const auto& a = entries[entries.size() - 2];
    const auto& b = entries.back();
    EXPECT_EQ(a.transid, firstCode);
    EXPECT_NE(b.transid, firstCode);
    EXPECT_EQ(a.amount, b.amount);
}

// The sandbox cannot be asked through the window and a minute after it: the outcome stays unknown,
// the history list marks the payment, and the next launch with the sandbox back settles it
// without a new charge and shows its result.
TEST_F(LostAnswerJourney, UnreachableForAMinuteThenTheNextLaunchSettlesItAsPaid) {
    struct Case {
        const char* name;
        bool card;
    };
    for (const Case& c : {Case{"one-time", false}, Case{"card", true}}) {
        SCOPED_TRACE(c.name);
        const auto before = todaysHistory().size();
        const auto sent = oneTime->count("/paymentqrontime") + plain->count("/payment");
        std::shared_ptr<BaseViewController> screen;
        if (c.card) {
            auto card = cardScreen(sandbox::demo::CardHolders[1]);
            ASSERT_NE(card, nullptr);
            plain->setFault(Fault::DropReply, "/payment");
            plain->alsoFault(Fault::Error500Json, "/history");
            app.tap(*card, "btnNextViewPassClicked:");
            ASSERT_TRUE(advanceUntil([&] { return app.alert() != nullptr; }));
            EXPECT_EQ(app.alert()->message(), JournaledPayment::kUndetermined);
            EXPECT_TRUE(card->btnNextViewPass->isEnabled());  // a tap checks again, it does not pay
            app.alert()->tapButton(0);
            screen = card;
        } else {
            auto code = server->payments().issueOneTimeCode("", 0, "");
            ASSERT_TRUE(code);
            oneTime->setFault(Fault::DropReply, "/paymentqrontime");
            plain->setFault(Fault::Refuse);
            auto scanner = openScanner();
            ASSERT_NE(scanner, nullptr);
            show(scanner, code->qrText());
            ASSERT_TRUE(advanceUntil([&] {
                auto t = app.window()->toasts().current();
                return t && t->text() == JournaledPayment::kUndetermined;
            }));
            EXPECT_EQ(scanner->lbScanHint->text(), JournaledPayment::kUndetermined);
            screen = scanner;
        }
        app.settle();
        EXPECT_EQ(oneTime->count("/paymentqrontime") + plain->count("/payment"), sent + 1);
        EXPECT_EQ(todaysHistory().size(), before + 1);  // the sandbox did charge
        EXPECT_EQ(journal().back().state, JournalEntry::State::Pending);
        EXPECT_EQ(app.topScreen(), screen);
        EXPECT_EQ(historyRowDesc(0), UnresolvedPayments::kUndeterminedMark);  // past its window

        // The next launch, the sandbox reachable again.
        oneTime->setFault(Fault::None);
        plain->setFault(Fault::None);
        app.window()->setRootViewController(nullptr);
        app.launch();
        main = testsupport::signInAsDemoDriver(app);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(app.waitUntil([&] { return journal().back().state != JournalEntry::State::Pending; }));
        const auto recorded = todaysHistory();
        ASSERT_EQ(recorded.size(), before + 1);  // no new charge
        EXPECT_EQ(journal().back().state, JournalEntry::State::Paid);
        EXPECT_EQ(journal().back().transid, recorded.front().transid().value_or(""));
        // The driver, who never saw it end, is shown its result.
        ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }, 15s));
        app.settle();
        auto told = app.top<ResultPaymentViewController>();
        EXPECT_EQ(told->lblMGD->text(), "PG - " + recorded.front().transid().value_or(""));
        EXPECT_EQ(told->lblAmount->text(), "150.000 VNĐ");
        told->btnHomeClicked(*told->view());
        app.settle();
        EXPECT_NE(historyRowDesc(0), UnresolvedPayments::kMark);
        EXPECT_NE(historyRowDesc(0), UnresolvedPayments::kUndeterminedMark);
        main->setTabbarIndex(MainViewController::kPaymentTab);
        app.settle();
    }
}

// A colleague's capturing server hung in stop() when it came right after the start.
TEST(TestServers, StopRightAfterStartReturns) {
    for (int i = 0; i < 200; ++i) {
        testsupport::TestHttpServer s;
        ASSERT_TRUE(s.ok());
        s.stop();
    }
    for (Fault f : {Fault::None, Fault::Refuse}) {
        MisbehavingServer m(f);
        ASSERT_TRUE(m.ok());
        m.stop();
    }
}

}  // namespace
