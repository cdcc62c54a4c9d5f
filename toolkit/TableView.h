#pragma once
// A list of rows in sections. The data source gives the rows and their cells; the delegate the
// heights, the section headers and what a selection does. Only the rows inside the visible
// area have cells (subviews at their content position); a cell that scrolls out or is dropped by
// reloadData() goes to the reuse pool of its identifier, where dequeueReusableCell() finds it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/ScrollView.h"
#include "toolkit/TableViewCell.h"

namespace ui {

class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // < 0: the table's rowHeight().
    virtual double tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int /*section*/) { return nullptr; }
    virtual double tableViewHeightForHeaderInSection(TableView&, int /*section*/) { return 0; }
};

class TableView : public ScrollView {
public:
    static constexpr const char* kClassName = "TableView";
    using ScrollView::ScrollView;
    ViewKind kind() const override { return ViewKind::TableView; }

    void setDataSource(std::weak_ptr<TableViewDataSource> ds) { dataSource_ = std::move(ds); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; }

    // Asks the data source and delegate again; clears the selection. Notifies Property::Rows.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    Rect rectForRow(IndexPath ip) const;  // in content coordinates

    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    std::size_t reusableCellCount(const std::string& identifier) const;

    // The cells on screen, top to bottom.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip) const;  // visible rows only

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(IndexPath ip, bool animated);  // no delegate call
    void deselectRowAtIndexPath(IndexPath ip, bool animated);
    void scrollToRow(IndexPath ip);

    // A person's tap on a row: scrolls it into view, selects it and tells the delegate. False for
    // a row that does not exist or a table that cannot be touched.
    bool selectRow(int row, int section = 0);

    void setContentOffset(const Point& p) override;

protected:
    void frameDidChange() override { layoutVisible(); }

private:
    struct Section {
        double headerTop = 0, headerHeight = 0;
        std::vector<double> tops, heights;
    };
    void layoutVisible();
    void recycle(const std::shared_ptr<TableViewCell>& cell);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::vector<std::shared_ptr<View>> headers_;
    std::optional<IndexPath> selected_;
    bool laying_ = false;
};

}  // namespace ui
