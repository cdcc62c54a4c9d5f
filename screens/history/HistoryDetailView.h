#pragma once
// One transaction: its fields as texts handed over by the history list, the amount coloured by
// status, and a way home to the payment tab.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "service/History.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/ScrollView.h"

class HistoryDetailView : public BaseViewController {
public:
    static constexpr double kContentHeight = 500;

    HistoryDetailView();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Copies the inputs into the labels; runs once, when the view loads.
    void initData();
    void btnHomeClicked(ui::View& sender);
    // This transaction's receipt, kept as a picture and a PDF.
    void btnSaveReceiptClicked(ui::View& sender);
    // The server's record as the inputs hold it (the list hands over the record's fields).
    History transaction() const;

    std::shared_ptr<ui::Label> lbMaGiaoDich, lbThoiGian, lbDichVu, lbNhaCungCap, lbMoTa, lbSoTien, lbTrangThai,
        lbSaleAccount, lbSotienLogo;
    std::shared_ptr<ui::ImageView> imgLogo;
    std::shared_ptr<ui::ScrollView> contentScroll;

    std::string txtMaGiaoDich, txtThoiGian, txtDichVu, txtNhaCungCap, txtMoTa, txtSoTien, txtTrangThai,
        txtSaleAccount, txtStatus;
};
