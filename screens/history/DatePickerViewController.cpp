/*
 * Runs a date popup from presentation to answer, keeping the choice in selectedDay, selectedMonth
 * and selectedYear. viewWillAppear reads today's date and builds the row texts,
 * presentationFinished then makes today the choice and turns the wheels to it, and the row
 * callbacks change the choice from there. The length of the day wheel is computed from the chosen
 * month and year, so those must be stored before component 0 is reloaded. Select closes the popup
 * first and reports to the delegate afterwards.
 */
#include "screens/history/DatePickerViewController.h"

#include <algorithm>
#include <ctime>

#include "platform/Environment.h"
#include "service/IntegerValue.h"

namespace {

// tm_year counts from 1900 and tm_mon from 0, so a March 2016 date arrives as 116 and 2 and leaves
// as 2016 and 3. The day is that of the device's own time zone.
DatePickerViewController::CalendarDate today() {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// A value the list lacks gives row 0, so the result can be used as a row without a check.
int indexOf(const std::vector<std::string>& list, const std::string& value) {
    auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

}  // namespace

DatePickerViewController::DatePickerViewController() : ViewController("DatePickerViewController") {
    bindOutlet("picker", picker);
    registerAction("didTouchButtonCancel:", [this](ui::View& s) { didTouchButtonCancel(s); });
    registerAction("didTouchButtonSelect:", [this](ui::View& s) { didTouchButtonSelect(s); });
}

void DatePickerViewController::showPickerInView(const std::shared_ptr<ui::ViewController>& presenter,
                                                const std::string& /*title*/,
                                                const std::vector<std::string>& /*list*/) {
    if (!presenter) return;
    const auto screen = platform::environment().screenSize;
    ui::PopupOptions options;
    options.size = {screen.width - kPopupInset, kPopupHeight};
    options.dimColor = ui::Color::black();
    options.dimOpacity = 0.6;
    options.dismissOnBackgroundTap = true;
    auto self = std::static_pointer_cast<DatePickerViewController>(shared_from_this());
    presenter->presentPopup(self, options, true, [self] { self->presentationFinished(); });
}

void DatePickerViewController::setupDefaultUI() {
    view()->setCornerRadius(kCornerRadius);
    view()->setClipsToBounds(true);
}

void DatePickerViewController::viewDidLoad() {
    setupDefaultUI();
    if (picker) {
        picker->setDataSource(weakAs<ui::PickerViewDataSource>());
        picker->setDelegate(weakAs<ui::PickerViewDelegate>());
    }
}

// selectedYear is not set here: on a first showing it is still 0, which daysInMonth takes for a
// leap year, so a February wheel has 29 rows until presentationFinished reloads it.
void DatePickerViewController::viewWillAppear(bool /*animated*/) {
    components = today();
    selectedMonth = components.month;
    currentDayStr = std::to_string(components.day);
    currentMontthStr = "tháng " + std::to_string(components.month);
    currentYearStr = std::to_string(components.year);

    arrYear.clear();
    // Thirty years with today's in row 15: 2016 gives 2001 to 2030.
    for (int y = components.year - 15; y <= components.year + 14; ++y) arrYear.push_back(std::to_string(y));
    arrMonth.clear();
    for (int m = 1; m <= 12; ++m) arrMonth.push_back("tháng " + std::to_string(m));
    arrDay.clear();
    // Holds 31 texts whatever the month; shorter months just report fewer rows, so the list is not
    // rebuilt.
    for (int d = 1; d <= 31; ++d) arrDay.push_back(std::to_string(d));
    if (picker) picker->reloadAllComponents();
}

void DatePickerViewController::presentationFinished() {
    selectedYear = components.year;
    selectedMonth = components.month;
    selectedDay = components.day;
    if (!picker) return;
    picker->reloadAllComponents();  // the day count follows the year now known
    // Rows are found by text, so the current strings must be spelled as the lists spell them: in
    // March "tháng 3" is row 2.
    picker->selectRow(indexOf(arrDay, currentDayStr), 0, true);
    picker->selectRow(indexOf(arrMonth, currentMontthStr), 1, true);
    picker->selectRow(indexOf(arrYear, currentYearStr), 2, true);
}

int DatePickerViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 3; }

std::int32_t DatePickerViewController::daysInMonth(std::int32_t month, std::int32_t year) {
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12:
            return 31;
        case 2: {
            // 2016 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return leap ? 29 : 28;
        }
        default:
            return 30;
    }
}

int DatePickerViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    if (component == 0) return daysInMonth(selectedMonth, selectedYear);
    if (component == 1) return 12;
    return static_cast<int>(arrYear.size());
}

std::string DatePickerViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) {
    const auto& list = component == 0 ? arrDay : component == 1 ? arrMonth : arrYear;
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return {};
    return list[static_cast<std::size_t>(row)];
}

double DatePickerViewController::pickerViewRowHeightForComponent(ui::PickerView&, int) { return kRowHeight; }

double DatePickerViewController::pickerViewWidthForComponent(ui::PickerView&, int component) {
    switch (component) {
        case 0: return 60;
        case 1: return 120;
        case 2: return 80;
        default: return 0;
    }
}

// A month or year change is stored first, then the day wheel reloads with its new length, then the
// chosen day is cut to fit.
void DatePickerViewController::pickerViewDidSelectRowInComponent(ui::PickerView& view, int row, int component) {
    if (row < 0) return;
    switch (component) {
        case 2:
            if (static_cast<std::size_t>(row) >= arrYear.size()) return;
            selectedYear = static_cast<std::int32_t>(integerFromText(arrYear[static_cast<std::size_t>(row)]));
            view.reloadComponent(0);
            clampSelectedDay();
            break;
        case 1:
            selectedMonth = row + 1;
            view.reloadComponent(0);
            clampSelectedDay();
            break;
        case 0:
            selectedDay = row + 1;
            break;
        default:
            break;
    }
}

// Only lowers the day: 31 March moved to April gives 30, and going back to March leaves 30.
void DatePickerViewController::clampSelectedDay() {
    selectedDay = std::min(selectedDay, daysInMonth(selectedMonth, selectedYear));
}

void DatePickerViewController::didTouchButtonCancel(ui::View&) { dismiss(true); }

void DatePickerViewController::didTouchButtonSelect(ui::View&) {
    auto self = std::static_pointer_cast<DatePickerViewController>(shared_from_this());
    // The delegate hears once the popup has closed, and one that is gone by then is skipped. self
    // is captured to keep the picker alive that long.
    dismiss(true, [self] {
        self->clampSelectedDay();
        if (auto d = self->delegate.lock()) d->btnSelectDateClicked(self->selectedDay, self->selectedMonth, self->selectedYear);
    });
}
