#pragma once
// A popup with a day / month / year wheel and two buttons. Select hands the chosen date to the
// delegate; Cancel and a tap on the dimmed background close it without a word.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screens/history/DatePickerViewControlleDelegate.h"
#include "toolkit/Button.h"
#include "toolkit/PickerView.h"
#include "toolkit/ViewController.h"

class DatePickerViewController : public ui::ViewController,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate {
public:
    struct CalendarDate {
        std::int32_t year = 0, month = 0, day = 0;
    };

    static constexpr double kPopupHeight = 255;
    static constexpr double kPopupInset = 40;  // narrower than the screen by this much
    static constexpr double kCornerRadius = 5;
    static constexpr double kRowHeight = 35;

    DatePickerViewController();

    // Presents the popup over `presenter`. The title and the list are accepted and not used.
    void showPickerInView(const std::shared_ptr<ui::ViewController>& presenter, const std::string& title = {},
                          const std::vector<std::string>& list = {});
    void setupDefaultUI();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Wheel data source and delegate.
    int numberOfComponentsInPickerView(ui::PickerView&) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) override;
    double pickerViewRowHeightForComponent(ui::PickerView&, int component) override;
    double pickerViewWidthForComponent(ui::PickerView&, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int component) override;

    void didTouchButtonCancel(ui::View& sender);
    void didTouchButtonSelect(ui::View& sender);

    // Days of a month in the Gregorian calendar; 30 for a month outside 1 to 12.
    static std::int32_t daysInMonth(std::int32_t month, std::int32_t year);

    std::weak_ptr<DatePickerViewControlleDelegate> delegate;
    std::shared_ptr<ui::PickerView> picker;

    std::vector<std::string> arrDay, arrMonth, arrYear;
    CalendarDate components;
    std::string currentDayStr, currentMontthStr, currentYearStr;
    std::int32_t selectedDay = 0, selectedMonth = 0, selectedYear = 0;

private:
    void presentationFinished();
    // A day the chosen month lacks (31 after moving to a 30-day month) becomes its last day.
    void clampSelectedDay();
};
