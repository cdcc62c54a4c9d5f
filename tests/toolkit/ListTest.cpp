// Tables and wheel pickers.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/Label.h"
#include "toolkit/PickerView.h"
#include "toolkit/TableView.h"

using namespace toolkit_test;

// Serves as data source and delegate in one, and counts how many cells it had to make, so a test
// can tell reuse from creation.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    std::vector<std::string> items;
    int made = 0;
    std::vector<int> selected;
    std::shared_ptr<ui::View> header = std::make_shared<ui::View>(ui::makeRect(0, 0, 390, 40));

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
        // Null when no cell is waiting for reuse. The identifier must be the same one the cell is
        // made with below, or finished cells would not be found again.
        auto cell = t.dequeueReusableCell("HistoryViewCell");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>("HistoryViewCell");
            // The label must be the first subview: the line that sets the text and textOf() both
            // take subview 0 and cast it without a check.
            cell->addSubview(std::make_shared<ui::Label>());
            ++made;
        }
        // Done for new and reused cells alike; a reused cell would otherwise still show the text
        // of its former row.
        std::static_pointer_cast<ui::Label>(cell->subviews()[0])->setText(items[static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 70; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
        selected.push_back(ip.row);
        // Deselects from inside the selection callback, so the table must cope with its selection
        // changing before the callback returns.
        t.deselectRowAtIndexPath(ip, true);
    }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return header; }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return header->frame().height(); }
};

std::string textOf(const std::shared_ptr<ui::TableViewCell>& cell) {
    return std::static_pointer_cast<ui::Label>(cell->subviews()[0])->text();
}

class Table : public ToolkitTest {
protected:
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(ui::makeRect(0, 0, 390, 250));
    // The rows are filled in before reloadData(), which makes the table ask for its counts and
    // cells, so each test starts with a populated table.
    void SetUp() override {
        for (int i = 0; i < 20; ++i) rows->items.push_back("row " + std::to_string(i));
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }
};

TEST_F(Table, OnlyVisibleRowsHaveCellsBelowTheHeader) {
    // 40 points of header, then rows of 70: rows 0..2 are in the first 250 points.
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<ui::IndexPath>{{0, 0}, {0, 1}, {0, 2}}));
    // 40 + 20 * 70 = 1440 points high, with rows counted whether or not they have cells.
    EXPECT_EQ(table->contentSize(), (ui::Size{390, 40 + 20 * 70}));
    // Row 1 begins below the header and one row: 40 + 70 = 110.
    EXPECT_EQ(table->cellForRow({0, 1})->frame(), ui::makeRect(0, 110, 390, 70));
    EXPECT_EQ(textOf(table->cellForRow({0, 2})), "row 2");
    EXPECT_EQ(rows->header->superview(), table);
    // Being the last subview puts the header in front of the cells.
    EXPECT_EQ(table->subviews().back(), rows->header);
}

TEST_F(Table, CellsThatScrollOutAreReused) {
    const int madeAtFirst = rows->made;
    // Steps of half a row, so that rows enter and leave gradually; the last offset reached is 980.
    for (double y = 0; y <= 1000; y += 35) table->setContentOffset({0, y});
    // A height of 250 can touch at most five rows of 70, two more than the three visible at first.
    EXPECT_LE(rows->made, madeAtFirst + 2);  // a screenful of cells serves all twenty rows
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    for (auto& ip : visible) EXPECT_EQ(textOf(table->cellForRow(ip)), rows->items[static_cast<std::size_t>(ip.row)]);

    rows->items.resize(2);
    table->setContentOffset({0, 0});
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->visibleCells().size(), 2u);
    // Cells of rows that no longer exist go to the reuse pool.
    EXPECT_GE(table->reusableCellCount("HistoryViewCell"), 1u);
}

TEST_F(Table, APersonsTapScrollsToTheRowAndTellsTheDelegate) {
    // Row 15 starts at 40 + 15 * 70 = 1090, far below the 250 visible points, so the table has to
    // scroll before it has a cell there.
    EXPECT_TRUE(table->selectRow(15));
    EXPECT_EQ(rows->selected, (std::vector<int>{15}));
    ASSERT_NE(table->cellForRow({0, 15}), nullptr);
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());  // the delegate deselected it
    // Valid rows are 0 to 19. Rows out of range, and taps on a hidden table, are refused without
    // telling the delegate, so its list keeps a single entry.
    EXPECT_FALSE(table->selectRow(20));
    EXPECT_FALSE(table->selectRow(-1));
    table->setHidden(true);
    EXPECT_FALSE(table->selectRow(1));
    EXPECT_EQ(rows->selected.size(), 1u);
}

// A day / month / year wheel whose day count follows the month.
struct DateWheel : ui::PickerViewDataSource, ui::PickerViewDelegate {
    int month = 1;
    std::vector<std::string> heard;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 3; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int c) override {
        // Depends only on the month: February has 29 rows whatever the year wheel says, and all
        // other months have 31.
        if (c == 0) return month == 2 ? 29 : 31;
        return c == 1 ? 12 : 30;
    }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int c) override {
        return c == 1 ? "tháng " + std::to_string(row + 1) : std::to_string(row + 1);
    }
    double pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 35; }
    double pickerViewWidthForComponent(ui::PickerView&, int c) override { return c == 0 ? 60 : c == 1 ? 120 : 80; }
    void pickerViewDidSelectRowInComponent(ui::PickerView& p, int row, int c) override {
        heard.push_back(std::to_string(c) + ":" + std::to_string(row));
        if (c == 1) {
            // Rows count from 0 and months from 1. The month has to be stored before the reload,
            // because reloading asks for the day count, which is derived from it.
            month = row + 1;
            p.reloadComponent(0);
        }
    }
};

TEST_F(Table, APickerTurnTellsTheDelegateAProgrammaticSelectionDoesNot) {
    auto picker = std::make_shared<ui::PickerView>(ui::makeRect(0, 0, 260, 160));
    auto wheel = std::make_shared<DateWheel>();
    picker->setDataSource(wheel);
    picker->setDelegate(wheel);
    // Row 30 is day 31, the last row of a 31-day month, so the turn to February below has
    // something to clamp.
    picker->selectRow(30, 0, true);
    EXPECT_EQ(picker->selectedRowInComponent(0), 30);
    EXPECT_TRUE(picker->lastSelectionAnimated());
    EXPECT_TRUE(wheel->heard.empty());
    EXPECT_EQ(picker->title(3, 1), "tháng 4");
    EXPECT_EQ(picker->rowHeight(0), 35);
    EXPECT_EQ(picker->width(1), 120);

    EXPECT_TRUE(picker->turn(1, 1));  // February: the day column is recounted and clamped
    // The day column moves from row 30 to row 28, the last of 29, but the delegate hears only of
    // the month wheel that was turned.
    EXPECT_EQ(wheel->heard, (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 29);
    EXPECT_EQ(picker->selectedRowInComponent(0), 28);
    EXPECT_TRUE(picker->turn(2, 99));  // beyond the last row: the wheel stops at the end
    // Row 99 becomes 29, the last of 30, and the delegate is told the row where the wheel stopped,
    // not the one asked for.
    EXPECT_EQ(wheel->heard.back(), "2:29");
    // The components are 0 to 2, so turning a fifth one fails, and asking for its selected row
    // gives -1.
    EXPECT_FALSE(picker->turn(5, 0));
    EXPECT_EQ(picker->selectedRowInComponent(5), -1);
}
