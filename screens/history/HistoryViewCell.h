#pragma once
// One row of the history list; the list fills its outlets.

#include <memory>

#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/TableViewCell.h"

class HistoryViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "HistoryViewCell";
    static constexpr const char* kLayoutName = "HistoryViewCell";

    HistoryViewCell();
    // A cell read from its layout resource.
    static std::shared_ptr<HistoryViewCell> create();

    void awakeFromNib() {}
    void setSelected(bool selected, bool animated) override { TableViewCell::setSelected(selected, animated); }

    std::shared_ptr<ui::Label> lbTitle, lbDesc, lbDate, lbAmount;
    std::shared_ptr<ui::ImageView> imgLogo;
};
