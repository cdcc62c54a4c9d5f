/*
 * Shows one transaction from plain text inputs that must be set before the view loads, since
 * initData reads them then and later changes do not reach the labels. The status picks the colour
 * and the picture through status_style, and transaction() packs the inputs back into a record from
 * which the receipt is made. The home button acts on the window's root, not on this screen.
 */
#include "screens/history/HistoryDetailView.h"

#include <exception>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "platform/BidiText.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "screens/history/DocumentSaving.h"
#include "screens/history/Receipts.h"
#include "screens/history/StatusStyle.h"
#include "service/IntegerValue.h"
#include "toolkit/Window.h"

HistoryDetailView::HistoryDetailView() : BaseViewController("HistoryDetailView") {
    bindOutlet("lbMaGiaoDich", lbMaGiaoDich);
    bindOutlet("lbThoiGian", lbThoiGian);
    bindOutlet("lbDichVu", lbDichVu);
    bindOutlet("lbNhaCungCap", lbNhaCungCap);
    bindOutlet("lbMoTa", lbMoTa);
    bindOutlet("lbSoTien", lbSoTien);
    bindOutlet("lbTrangThai", lbTrangThai);
    bindOutlet("lbSaleAccount", lbSaleAccount);
    bindOutlet("imgLogo", imgLogo);
    bindOutlet("lbSotienLogo", lbSotienLogo);
    bindOutlet("contentScroll", contentScroll);
    registerAction("btnHomeClicked:", [this](ui::View& s) { btnHomeClicked(s); });
    registerAction("btnSaveReceiptClicked:", [this](ui::View& s) { btnSaveReceiptClicked(s); });
}

void HistoryDetailView::viewDidLoad() {
    BaseViewController::viewDidLoad();
    confignNavigation("Chi tiết giao dịch");
    initData();
}

// Sets the size on each layout pass: as wide as the screen and of fixed height, so the lower
// fields can be scrolled to on a short screen.
void HistoryDetailView::viewDidLayoutSubviews() {
    if (contentScroll) contentScroll->setContentSize({platform::environment().screenSize.width, kContentHeight});
}

void HistoryDetailView::initData() {
    auto set = [](const std::shared_ptr<ui::Label>& label, const std::string& text) {
        // Bidi control characters could reorder the text on screen, so the labels get it without
        // them; the txt fields keep what was handed over.
        if (label) label->setText(platform::withoutBidiControls(text));
    };
    set(lbDichVu, txtDichVu);
    set(lbMaGiaoDich, txtMaGiaoDich);
    set(lbMoTa, txtMoTa);
    set(lbNhaCungCap, txtNhaCungCap);
    // Parsed and formatted once, so both amount labels show the same text.
    const auto amount = status_style::amountLine(integerFromText(txtSoTien));
    set(lbSoTien, amount);
    set(lbThoiGian, txtThoiGian);
    set(lbTrangThai, txtTrangThai);
    set(lbSaleAccount, txtSaleAccount);
    set(lbSotienLogo, amount);
    const auto color = status_style::amountColor(txtStatus);
    if (lbSotienLogo) lbSotienLogo->setTextColor(color);
    if (lbSoTien) lbSoTien->setTextColor(color);
    if (imgLogo) imgLogo->setImageName(status_style::walletImage(txtStatus));
}

void HistoryDetailView::btnHomeClicked(ui::View&) {
    try {
        auto window = AppDelegate::SharedInstance()->window();
        // A missing window or a root of another type gives null here, which is logged and leaves
        // the screen as it is.
        auto main = std::dynamic_pointer_cast<MainViewController>(window ? window->rootViewController() : nullptr);
        if (!main) {
            platform::log("%@", {"The payment tab cannot be shown: the window's root is not the main tab bar"});
            return;
        }
        main->setTabbarIndex(MainViewController::kPaymentTab);
    } catch (const std::exception& e) {
        platform::log("%@", {e.what()});
    }
}

void HistoryDetailView::btnSaveReceiptClicked(ui::View&) {
    documents::saveReceipt(*this, receipts::ofTransaction(transaction()));
}

// txtDichVu and txtNhaCungCap are shown on screen but not carried into the record.
History HistoryDetailView::transaction() const {
    History t;
    t.setTransid(txtMaGiaoDich);
    t.setTransdate(txtThoiGian);
    t.setDesc(txtMoTa);
    t.setAmount(txtSoTien);
    t.setStatusname(txtTrangThai);
    t.setUsername(txtSaleAccount);
    t.setStatus(txtStatus);
    return t;
}
