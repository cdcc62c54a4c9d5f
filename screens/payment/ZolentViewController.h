#pragma once
// Reads the ride's QR code with the camera and decides how the fare is paid: a code holding "_1"
// is paid at once with a one-time payment, any other code is a card serial for the card-serial
// payment screen.
//
// Threads: the camera delivers batches on a serial queue labelled "myQueue"; there the first
// code of a run is taken and the rest of the work is handed to the main queue.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/BaseViewController.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/PreviewLayer.h"

class JournaledPayment;
namespace ui {
class Label;
}

class ZolentViewController : public BaseViewController {
public:
    // One scanning run: its own output and queue, and the mark that a code has been taken. The
    // capture output holds the run weakly as its delegate; the run reaches the screen weakly.
    class ScanRun;

    ZolentViewController();
    ~ZolentViewController() override;

    void viewDidLoad() override;
    // Back on screen (from the card page): scanning goes on.
    void viewWillAppear(bool animated) override;

    // Starts a scanning run; false when no camera input could be made.
    bool startReading();
    // On "myQueue", for each batch of the run.
    void captureOutput(ScanRun& run, const platform::capture::CodeOutput& output,
                       const std::vector<platform::capture::RecognizedCode>& objects,
                       const platform::capture::CaptureConnection& connection);
    // Main queue: ends the run and acts on the code.
    void stopReading();
    void paymentOneTime();

    // The id under which the preview is hosted (a front end draws it in viewPreview).
    static constexpr const char* kPreviewHost = "viewPreview";
    // The hint's text while a payment whose answer was lost is being checked.
    static constexpr const char* kChecking = "Đang kiểm tra kết quả giao dịch...";

    std::string strAmountValue;
    std::shared_ptr<ui::View> viewPreview;
    std::shared_ptr<ui::Label> lbScanHint;
    std::shared_ptr<platform::capture::CaptureSession> captureSession;
    std::shared_ptr<platform::capture::PreviewLayer> videoPreviewLayer;
    std::string mscode;
    std::string paymnentInfo;

private:
    // A new run unless one is on, or a payment is being sent or checked.
    void resumeScanning();
    void endRun();
    void showPaid(const std::string& transid);
    std::shared_ptr<JournaledPayment> payment();

    std::shared_ptr<ScanRun> run_;
    std::shared_ptr<JournaledPayment> payment_;
    std::string scanHint_;
};
