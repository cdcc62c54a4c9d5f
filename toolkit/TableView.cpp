/*
 * Shows a list of rows while holding cells just for those that overlap the visible band.
 * reloadData() turns the counts and heights from the data source and delegate into stored tops and
 * heights in content coordinates, which later geometry queries read. layoutVisible() compares
 * these with the scroll offset, sends cells that left to a pool keyed by reuse identifier, and
 * asks the data source for the ones now needed. Scrolling repeats just that second step. The
 * selection is an index path, so it outlasts the cell that shows it.
 */
#include "toolkit/TableView.h"

#include <algorithm>

namespace ui {

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].tops.size());
}

Rect TableView::rectForRow(IndexPath ip) const {
    // Callers take a height of zero or less to mean that there is no row to show.
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section)) return {};
    auto& s = sections_[static_cast<std::size_t>(ip.section)];
    return makeRect(0, s.tops[static_cast<std::size_t>(ip.row)], frame().width(),
                    s.heights[static_cast<std::size_t>(ip.row)]);
}

void TableView::reloadData() {
    // Cells return to the pool before the new layout, so the data source can dequeue them for the
    // new rows.
    for (auto& [ip, cell] : visible_) recycle(cell);
    visible_.clear();
    for (auto& h : headers_) {
        if (h->superview().get() == this) h->removeFromSuperview();
    }
    headers_.clear();
    // After a reload the same index path may stand for different content, so the selection is not
    // carried over.
    selected_.reset();
    sections_.clear();

    auto ds = dataSource();
    auto d = delegate();
    double y = 0;
    const int n = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int si = 0; si < n; ++si) {
        Section s;
        s.headerTop = y;
        s.headerHeight = d ? std::max(0.0, d->tableViewHeightForHeaderInSection(*this, si)) : 0;
        if (d && s.headerHeight > 0) {
            if (auto header = d->tableViewViewForHeaderInSection(*this, si)) {
                // The header keeps its own x and width; just its y and height are replaced.
                Rect r = header->frame();
                r.origin.y = y;
                r.size.height = s.headerHeight;
                header->setFrame(r);
                headers_.push_back(header);
            }
        }
        y += s.headerHeight;
        const int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, si));
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->tableViewHeightForRowAtIndexPath(*this, IndexPath{si, r}) : -1;
            // A negative height, or no delegate, falls back to rowHeight_. With a header of 20 and
            // two rows of 44 the tops are 20 and 64, and y ends at 108.
            if (h < 0) h = rowHeight_;
            s.tops.push_back(y);
            s.heights.push_back(h);
            y += h;
        }
        sections_.push_back(std::move(s));
    }
    setContentSize(Size{frame().width(), y});
    const double maxOffset = std::max(0.0, y - frame().height());
    // Shorter content can leave the offset past the end: content 500 high in a frame of 400 allows
    // at most 100. The base class setter is used because this class's own would start a layout,
    // which the next line does anyway.
    if (contentOffset().y > maxOffset) ScrollView::setContentOffset(Point{contentOffset().x, maxOffset});
    layoutVisible();
    for (auto& h : headers_) addSubview(h);  // above the cells
    changed(Property::Rows);
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    if (cell->superview().get() == this) cell->removeFromSuperview();
    cell->setSelected(false, false);
    // A cell without an identifier could not be told apart in the pool, so it is let go.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::size_t TableView::reusableCellCount(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void TableView::layoutVisible() {
    if (laying_) return;  // cells made by the data source may change our frame
    laying_ = true;
    const double top = contentOffset().y;
    // At least one point high, so a table that has no height yet still gets the row at its offset.
    const double bottom = top + std::max(frame().height(), 1.0);
    // Both tests are strict: for a band from 100 to 500, a row that ends at 100 or starts at 500
    // is out.
    auto inView = [&](double y, double h) { return y < bottom && y + h > top; };

    // Cells that left are recycled before new ones are requested, so one pass can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRow(it->first);
        if (r.height() <= 0 || !inView(r.y(), r.height())) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    for (int si = 0; ds && si < numberOfSections(); ++si) {
        auto& s = sections_[static_cast<std::size_t>(si)];
        for (std::size_t r = 0; r < s.tops.size(); ++r) {
            IndexPath ip{si, static_cast<int>(r)};
            if (!inView(s.tops[r], s.heights[r]) || visible_.count(ip)) continue;
            auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
            if (!cell) continue;
            cell->setFrame(makeRect(0, s.tops[r], frame().width(), s.heights[r]));
            // Restores the selected look when a selected row scrolls back in with another cell.
            cell->setSelected(selected_ == ip, false);
            // Headers are added in list order, so a cell placed below the first one stays under
            // the others too.
            if (headers_.empty()) {
                addSubview(cell);
            } else {
                insertSubviewBelow(cell, *headers_.front());
            }
            visible_[ip] = cell;
        }
    }
    laying_ = false;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

void TableView::selectRowAtIndexPath(IndexPath ip, bool animated) {
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section)) return;
    if (selected_ && selected_ != ip) {
        if (auto old = cellForRow(*selected_)) old->setSelected(false, animated);
    }
    selected_ = ip;
    // A row outside the band has no cell now; layoutVisible() applies the state when it makes one.
    if (auto cell = cellForRow(ip)) cell->setSelected(true, animated);
    changed(Property::Selection);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
    // An empty selected_ differs from each index path, so this also covers having no selection.
    if (selected_ != ip) return;
    selected_.reset();
    if (auto cell = cellForRow(ip)) cell->setSelected(false, animated);
    changed(Property::Selection);
}

void TableView::scrollToRow(IndexPath ip) {
    Rect r = rectForRow(ip);
    if (r.height() <= 0) return;
    const double h = std::max(frame().height(), 1.0);
    double y = contentOffset().y;
    if (r.y() < y) y = r.y();
    else if (r.y() + r.height() > y + h) y = r.y() + r.height() - h;
    setContentOffset(Point{contentOffset().x, std::max(0.0, y)});
}

void TableView::setContentOffset(const Point& p) {
    if (p == contentOffset()) return;
    ScrollView::setContentOffset(p);
    layoutVisible();
}

bool TableView::selectRow(int row, int section) {
    IndexPath ip{section, row};
    if (row < 0 || row >= numberOfRowsInSection(section) || !canReceiveTouches()) return false;
    // Scrolling comes first so that a row outside the band can get its cell, whose own touch check
    // then applies. If the data source gave none, the selection goes ahead without that check.
    scrollToRow(ip);
    auto cell = cellForRow(ip);
    if (cell && !cell->canReceiveTouches()) return false;
    // Observers and the delegate may release the table, so it is held until both have run.
    auto keep = shared_from_this();
    selectRowAtIndexPath(ip, false);
    if (auto d = delegate()) d->tableViewDidSelectRowAtIndexPath(*this, ip);
    return true;
}

}  // namespace ui
