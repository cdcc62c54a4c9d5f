/*
 * Runs the camera in separate scanning runs and turns the first readable code of a run into a
 * payment. A batch passes from the run's queue through ScanRun to the screen's captureOutput,
 * which marks the run and posts stopReading to the main queue. stopReading then either pays at
 * once through JournaledPayment or pushes the card payment screen. The callbacks set in payment()
 * decide when scanning starts again. A null captureSession means that no run is on, and
 * resumeScanning relies on this.
 */
#include "screens/payment/ZolentViewController.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Sound.h"
#include "platform/capture/Camera.h"
#include "screens/payment/AmountText.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ScannedCode.h"
#include "service/IntegerValue.h"
#include "toolkit/Label.h"

namespace capture = platform::capture;

// Each run carries its own mark and passes itself to the screen with every batch, so a late batch
// from an ended run tests the old mark and cannot take a code in the name of the new run.
class ZolentViewController::ScanRun : public capture::CodeOutputDelegate {
public:
    explicit ScanRun(std::weak_ptr<ZolentViewController> screen)
        : queue(std::make_shared<platform::SerialQueue>("myQueue")), output(std::make_shared<capture::CodeOutput>()),
          screen_(std::move(screen)) {}

    void captureOutput(const capture::CodeOutput& from, const std::vector<capture::RecognizedCode>& objects,
                       const capture::CaptureConnection& connection) override {
        // The strong reference keeps the screen alive for the whole batch, even if its other
        // owners let go meanwhile.
        auto screen = screen_.lock();
        if (!screen) return;
        screen->captureOutput(*this, from, objects, connection);
        // The screen is let go on the main queue: its last owner must never be this queue,
        // whose worker it would then have to join from inside.
        platform::mainQueue().post([screen = std::move(screen)] {});
    }

    // Set and tested on this run's queue only.
    std::atomic<bool> codeTaken{false};
    const std::shared_ptr<platform::SerialQueue> queue;
    const std::shared_ptr<capture::CodeOutput> output;

private:
    std::weak_ptr<ZolentViewController> screen_;
};

ZolentViewController::ZolentViewController() : BaseViewController("ZolentViewController") {
    bindOutlet("viewPreview", viewPreview);
    bindOutlet("lbScanHint", lbScanHint);
}

// By now weak references to the screen no longer lock, so batches still queued do nothing. The
// camera is stopped first so that endRun has no steady flow of new batches to wait out.
ZolentViewController::~ZolentViewController() {
    // Leaving the screen ends the camera with it.
    if (captureSession) captureSession->stopRunning();
    if (videoPreviewLayer) videoPreviewLayer->detach();
    endRun();
}

void ZolentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    confignNavigation("Thanh toán qua QR Code");
    // With the session cleared and startReading called here, a following viewWillAppear finds a
    // session and starts no second run. If the camera could not be opened the session stays null,
    // and viewWillAppear tries again.
    captureSession.reset();
    startReading();
}

void ZolentViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    resumeScanning();
}

void ZolentViewController::resumeScanning() {
    // Three things hold scanning back: a run already on, a server call under way, and a check of
    // an earlier payment. Without the last two a new code could be taken while the first payment
    // is still open.
    if (captureSession || isCallInFlight() || (payment_ && payment_->isChecking())) return;
    startReading();
}

void ZolentViewController::endRun() {
    if (!run_) return;
    // Batches still queued for the ended run hold its output; let them drain here so the queue
    // is never released on its own worker.
    if (!run_->queue->isCurrent()) run_->queue->waitIdle();
    run_.reset();
}

bool ZolentViewController::startReading() {
    // The input is made before anything is torn down, so a failure here leaves the earlier run,
    // session and preview as they were.
    auto input = capture::DeviceInput::make(capture::defaultVideoDevice());
    if (!input) {
        platform::log("%@", {input.error().localizedDescription});
        return false;
    }
    endRun();
    auto session = std::make_shared<capture::CaptureSession>();
    captureSession = session;
    session->addInput(input.value());

    // shared_from_this needs a shared owner, so this method cannot be called from the constructor.
    auto run = std::make_shared<ScanRun>(std::static_pointer_cast<ZolentViewController>(shared_from_this()));
    session->addOutput(run->output);
    run->output->setDelegate(run, run->queue);
    run->output->setCodeTypes({capture::CodeType::QR});

    auto preview = capture::PreviewLayer::create(session);
    preview->setVideoGravity(capture::VideoGravity::Resize);
    // Without the viewPreview outlet the picture starts at the zero point; its size is the
    // screen's in either case.
    const ui::Point origin = viewPreview ? viewPreview->frame().origin : ui::Point{};
    preview->setFrame(ui::Rect{origin, platform::environment().screenSize});
    preview->attachTo(kPreviewHost);  // in place of an earlier run's preview
    videoPreviewLayer = preview;

    // The output holds its delegate only weakly, so run_ is what keeps the run alive once this
    // method returns. It is set before the camera starts, so no batch can come from a run the
    // screen does not own yet.
    run_ = run;  // a new run starts with its mark clear
    session->startRunning();
    return true;
}

// Runs on the run's queue, so everything that touches the interface or the screen's members is
// posted to the main queue. The posted jobs hold the screen weakly and do nothing once it is gone.
void ZolentViewController::captureOutput(ScanRun& run, const capture::CodeOutput& /*output*/,
                                         const std::vector<capture::RecognizedCode>& objects,
                                         const capture::CaptureConnection& /*connection*/) {
    // Batches queued behind the accepted one end here, before the vibration.
    if (run.codeTaken.load()) return;
    platform::playAlertSound(platform::kVibrateSound);
    std::weak_ptr<ZolentViewController> weak = std::static_pointer_cast<ZolentViewController>(shared_from_this());
    if (objects.empty()) {
        platform::mainQueue().post([weak] {
            if (auto self = weak.lock()) self->showToastWithMessage("Quét mã không thành công");
        });
        return;
    }
    const std::string text = objects.front().stringValue;
    // A code without readable text leaves the mark clear, so the run goes on and a later batch can
    // still be taken.
    if (text.empty()) return;
    platform::log("%@", {scanned_code::masked(text)});
    // Marked before the job is posted: otherwise the next batch could pass the test above and post
    // a second stopReading, and with it a second payment.
    run.codeTaken.store(true);
    platform::mainQueue().post([weak, text] {
        auto self = weak.lock();
        if (!self) return;
        self->mscode = text;
        self->stopReading();
    });
}

// run_ is kept with its mark set, so batches that were already queued are dropped. It is released
// by the next startReading or by the destructor. Clearing captureSession is what lets
// resumeScanning start again when the user comes back from the card page.
void ZolentViewController::stopReading() {
    if (captureSession) captureSession->stopRunning();
    captureSession.reset();  // the preview keeps the last picture, no longer live

    if (scanned_code::isOneTime(mscode)) {
        // For example "AB_1CD" is a one-time code and is sent as "ABCD"; mscode itself keeps the
        // marker.
        paymnentInfo = scanned_code::paymentInfo(mscode);
        paymentOneTime();
        return;
    }
    auto payment = std::make_shared<PaymentViewController>();
    // Both values are set before the push, since the card screen uses them as soon as it loads.
    payment->mscode = mscode;
    payment->amoutValue = strAmountValue;
    if (auto navigation = navigationController()) navigation->pushViewController(payment, true);
}

void ZolentViewController::paymentOneTime() {
    const auto amount = amount_text::protocolAmount(strAmountValue);
    if (!amount) {
        // Never sent wrapped: the server would charge a different amount.
        showToastWithMessage(amount_text::kAmountTooLarge);
        return;
    }
    // The journal entry holds the code as scanned, marker included, while the request below sends
    // paymnentInfo. The account name is empty because a one-time payment has no login.
    const auto like = JournaledPayment::describe(JournalEntry::Kind::OneTime, *amount, "", mscode);
    payment()->pay(*this, like, [this, amount](BackendManager& backend, CompletionHandler handler) {
        backend.paymentOneTimeWithCompletionHandler(paymnentInfo, *amount, "Thanh toan", "", "", "2",
                                                    std::move(handler));
    });
}

void ZolentViewController::showPaid(const std::string& transid) {
    ResultPaymentViewController::showPaid(*this, strAmountValue, transid);
}

// Made once and reused, so resumeScanning can ask payment_ whether a check is running. The
// callbacks hold the screen weakly because the screen owns this object.
std::shared_ptr<JournaledPayment> ZolentViewController::payment() {
    if (payment_) return payment_;
    std::weak_ptr<ZolentViewController> weak = std::static_pointer_cast<ZolentViewController>(shared_from_this());
    JournaledPayment::Screen screen;
    screen.paid = [weak](const std::string& transid) {
        if (auto self = weak.lock()) self->showPaid(transid);
    };
    screen.refused = [weak](const JSON& response) {
        auto self = weak.lock();
        if (!self) return;
        self->showToastWithMessage(textValue(response, "Description"));
        // A refusal is a final answer, so a new run starts directly, without the conditions of
        // resumeScanning.
        self->startReading();
    };
    // No new code is taken while the check runs: the camera stays stopped.
    screen.checking = [weak](bool on) {
        auto self = weak.lock();
        if (!self || !self->lbScanHint) return;
        if (on) {
            // Only the first text is saved. On a later check the label may hold another message,
            // and saving that would lose the original hint.
            if (self->scanHint_.empty()) self->scanHint_ = self->lbScanHint->text();
            self->lbScanHint->setText(kChecking);
        } else if (!self->scanHint_.empty()) {
            self->lbScanHint->setText(self->scanHint_);
        }
    };
    // Nothing reached the server: the code may be scanned again at once.
    screen.notSent = [weak] {
        if (auto self = weak.lock()) self->resumeScanning();
    };
    screen.notPaid = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->showToastWithMessage(JournaledPayment::kNotDone);
        self->startReading();  // a new payment may be made
    };
    screen.undetermined = [weak](const std::string& message) {
        auto self = weak.lock();
        if (!self) return;
        self->showToastWithMessage(message);
        if (self->lbScanHint) self->lbScanHint->setText(message);  // stays in view
    };
    payment_ = std::make_shared<JournaledPayment>(std::move(screen));
    return payment_;
}
