// The application's core without a window, as its own process, for tests that kill it for real.
//
//   farepay_payment_process pay     DATA HTTP_PORT TLS_PORT CA PHONE PASSWORD SERIAL HOLDER_PASSWORD
//   farepay_payment_process recover DATA HTTP_PORT TLS_PORT CA PHONE PASSWORD
//
// Both log in through the login screen with the settings in DATA. "pay" pays 150.000 from the
// card SERIAL through the payment tab's screens, prints "sent" once the payment request has left
// and then waits to be killed. "recover" waits until the launch's check has settled every
// payment the journal holds unresolved and prints "paid TRANSID|SHOWN" or "notpaid |-" for the
// newest, SHOWN being the transaction line of the result screen the driver is shown.
#include <cstdio>
#include <string>

#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "service/PaymentJournal.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/QrFrames.h"

using namespace std::chrono_literals;

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "payment process: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8)
        return fail("usage: pay|recover DATA HTTP_PORT TLS_PORT CA PHONE PASSWORD [SERIAL HOLDER_PASSWORD]");
    const std::string phase = argv[1];
    testsupport::AppHarness app{std::filesystem::path(argv[2])};
    Endpoints endpoints = Endpoints::forHost("127.0.0.1", std::stoi(argv[3]), std::stoi(argv[4]));
    endpoints.extraCaFile = argv[5];
    auto frames = std::make_shared<platform::capture::MemoryFrameSource>();
    platform::environment().camera = std::make_shared<platform::capture::FixedCamera>(
        platform::capture::VideoDevice::over("Test camera", frames));
    app.useServer(endpoints);
    app.launch();
    app.waitForVersionCheck();
    if (!testsupport::signIn(app, argv[6], argv[7])) return fail("the login did not reach the tab bar");

    if (phase == "recover") {
        PaymentJournal journal(app.prefs());
        auto settled = [&] {
            for (const auto& e : journal.entries())
                if (e.unresolved()) return false;
            return true;
        };
        if (!app.waitUntil(settled, 30s)) return fail("the journal still holds an unresolved payment");
        const auto entries = journal.entries();
        if (entries.empty()) return fail("the journal is empty");
        const auto& last = entries.back();
        // What the driver is shown of it: the result screen of a paid payment.
        std::string shown = "-";
        if (last.state == JournalEntry::State::Paid &&
            app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }, 10s))
            shown = app.top<ResultPaymentViewController>()->lblMGD->text();
        std::printf("%s %s|%s\n", last.state == JournalEntry::State::Paid ? "paid" : "notpaid",
                    last.transid.c_str(), shown.c_str());
        return 0;
    }
    if (phase != "pay" || argc < 10) return fail("pay needs SERIAL and HOLDER_PASSWORD");

    auto amount = app.top<InputAmountViewController>();
    if (!amount) return fail("no amount screen");
    app.type(amount->txtAmountValue, "150000");
    app.tap(*amount, "btnNextClicked:");
    app.settle();
    auto scanner = app.top<ZolentViewController>();
    if (!scanner || !scanner->captureSession) return fail("no scanner");
    frames->pushStill(testsupport::qrFrame(640, 480, argv[8], 220).toFrame());
    scanner->captureSession->waitUntilIdle();
    app.waitForCalls(30s);
    auto card = app.top<PaymentViewController>();
    if (!card || card->phoneNumber.empty()) return fail("the card was not looked up");
    app.tap(*card, "btnNextClicked:");
    app.type(card->txtPassword, argv[9]);
    app.tap(*card, "btnNextViewPassClicked:");
    // The holder's log-in answers, then the payment goes out and its answer is held back.
    if (!app.waitUntil([&] { return !PaymentJournal(app.prefs()).entries().empty(); }, 30s))
        return fail("no payment was sent");
    std::printf("sent\n");
    std::fflush(stdout);
    app.waitUntil([] { return false; }, 120s);  // killed before this ends
    return fail("not killed");
}
