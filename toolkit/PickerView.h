#pragma once
// A wheel picker with columns (components). Rows, titles and sizes come from the data source and
// delegate; selectRow() moves a wheel as the program does (no delegate call), turn() as a
// person does (the delegate hears didSelectRow when the wheel settles).

#include <memory>
#include <string>
#include <vector>

#include "toolkit/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRowForComponent(PickerView&, int /*row*/, int /*component*/) { return ""; }
    virtual double pickerViewRowHeightForComponent(PickerView&, int /*component*/) { return 32; }
    // 0 = share the width equally.
    virtual double pickerViewWidthForComponent(PickerView&, int /*component*/) { return 0; }
    virtual void pickerViewDidSelectRowInComponent(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    static constexpr const char* kClassName = "PickerView";
    using View::View;
    ViewKind kind() const override { return ViewKind::PickerView; }

    void setDataSource(std::weak_ptr<PickerViewDataSource> ds) { dataSource_ = std::move(ds); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }

    // What the wheels hold, as last read from the data source: reloadAllComponents() reads it,
    // and so do the first selectRow() and turn().
    int numberOfComponents() const { return static_cast<int>(rows_.size()); }
    int numberOfRowsInComponent(int component) const;
    std::string title(int row, int component) const;  // asks the delegate
    double rowHeight(int component) const;
    double width(int component) const;

    // -1 when the component has no rows or does not exist.
    int selectedRowInComponent(int component) const;
    // Clamped to the component's rows; `animated` is for the front end (Property::Selection).
    void selectRow(int row, int component, bool animated);
    bool lastSelectionAnimated() const { return lastAnimated_; }

    void reloadAllComponents();
    // Re-reads one component's row count; the selection is kept, clamped to the new rows.
    void reloadComponent(int component);

    // A person turns the wheel of `component` to `row` (clamped): the selection moves and the
    // delegate is told. False when the picker cannot be touched or the column is empty.
    bool turn(int component, int row);

private:
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<int> rows_;
    std::vector<int> selected_;
    bool lastAnimated_ = false;
    bool loaded_ = false;
};

}  // namespace ui
