/*
 * Caches each column's row count and chosen row as read from the data source, while titles and
 * sizes are asked of the delegate on each call. The two vectors are sized together, so one checked
 * column index serves both. Program and user selection share one path that clamps the row; the
 * user path then also tells the delegate.
 */
#include "toolkit/PickerView.h"

#include <algorithm>

namespace ui {

int PickerView::numberOfRowsInComponent(int c) const {
    return c >= 0 && c < numberOfComponents() ? rows_[static_cast<std::size_t>(c)] : 0;
}

std::string PickerView::title(int row, int component) const {
    auto d = delegate();
    if (!d || row < 0 || row >= numberOfRowsInComponent(component)) return "";
    return d->pickerViewTitleForRowForComponent(const_cast<PickerView&>(*this), row, component);
}

double PickerView::rowHeight(int component) const {
    auto d = delegate();
    return d ? d->pickerViewRowHeightForComponent(const_cast<PickerView&>(*this), component) : 32;
}

double PickerView::width(int component) const {
    auto d = delegate();
    double w = d ? d->pickerViewWidthForComponent(const_cast<PickerView&>(*this), component) : 0;
    // A width of zero or less means an equal share: a picker 320 wide with 4 columns gives 80
    // each.
    if (w <= 0 && numberOfComponents() > 0) w = frame().width() / numberOfComponents();
    return w;
}

int PickerView::selectedRowInComponent(int c) const {
    if (c < 0 || c >= numberOfComponents()) return -1;
    return rows_[static_cast<std::size_t>(c)] == 0 ? -1 : selected_[static_cast<std::size_t>(c)];
}

void PickerView::selectRow(int row, int component, bool animated) {
    if (!loaded_) reloadAllComponents();
    if (component < 0 || component >= numberOfComponents()) return;
    const auto c = static_cast<std::size_t>(component);
    if (rows_[c] == 0) return;
    row = std::clamp(row, 0, rows_[c] - 1);
    lastAnimated_ = animated;
    assign(selected_[c], row, Property::Selection);
}

void PickerView::reloadAllComponents() {
    auto ds = dataSource();
    const int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
    loaded_ = true;
    rows_.assign(static_cast<std::size_t>(n), 0);
    selected_.resize(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        rows_[static_cast<std::size_t>(c)] = std::max(0, ds->pickerViewNumberOfRowsInComponent(*this, c));
        auto& s = selected_[static_cast<std::size_t>(c)];
        // Keeps the old choice where it still fits: row 7 becomes 4 when the column shrinks to 5
        // rows. An empty column stores 0, which selectedRowInComponent() reports as -1.
        s = std::clamp(s, 0, std::max(0, rows_[static_cast<std::size_t>(c)] - 1));
    }
    changed(Property::Components);
}

void PickerView::reloadComponent(int component) {
    if (!loaded_) {
        reloadAllComponents();
        return;
    }
    auto ds = dataSource();
    if (!ds || component < 0 || component >= numberOfComponents()) return;
    const auto c = static_cast<std::size_t>(component);
    rows_[c] = std::max(0, ds->pickerViewNumberOfRowsInComponent(*this, component));
    selected_[c] = std::clamp(selected_[c], 0, std::max(0, rows_[c] - 1));
    changed(Property::Components);
}

bool PickerView::turn(int component, int row) {
    if (!canReceiveTouches()) return false;
    if (!loaded_) reloadAllComponents();
    if (numberOfRowsInComponent(component) == 0) return false;
    // Observers and the delegate may drop the last outside owner of this picker, so keep holds it
    // until they are done.
    auto keep = shared_from_this();
    selectRow(row, component, true);
    // The delegate gets the clamped row, and is called even when the wheel settles where it was.
    if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, selectedRowInComponent(component), component);
    return true;
}

}  // namespace ui
