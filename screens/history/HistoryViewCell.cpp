/*
 * Builds a list row: the constructor binds the outlets by name first, so that create can load the
 * layout into them afterwards.
 */
#include "screens/history/HistoryViewCell.h"

HistoryViewCell::HistoryViewCell() : TableViewCell(kReuseIdentifier) {
    bindOutlet("lbTitle", lbTitle);
    bindOutlet("lbDesc", lbDesc);
    bindOutlet("lbDate", lbDate);
    bindOutlet("lbAmount", lbAmount);
    bindOutlet("imgLogo", imgLogo);
}

std::shared_ptr<HistoryViewCell> HistoryViewCell::create() {
    auto cell = std::make_shared<HistoryViewCell>();
    cell->loadLayout(kLayoutName);
    cell->awakeFromNib();
    return cell;
}
