// The date picker popup: lists, day counts, selection, and the three ways it closes.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "screens/history/DatePickerViewController.h"
#include "toolkit/Animation.h"
#include "toolkit/Window.h"

namespace {

// Noon of a local calendar day.
std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
    // The fields of tm count years from 1900 and months from 0, so 5 March 2016 becomes 116, 2 and
    // 5.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // A negative value lets mktime work out whether summer time applies on that day.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Keeps each call as day, month, year, so a test can check both the values and how often the
// delegate was called.
struct Chosen : DatePickerViewControlleDelegate {
    std::vector<std::array<int, 3>> calls;
    void btnSelectDateClicked(std::int32_t d, std::int32_t m, std::int32_t y) override { calls.push_back({d, m, y}); }
};

class DatePicker : public ::testing::Test {
protected:
    // Runs while the fixture's members are still being built, so it may use only those declared
    // before env. The wall clock is frozen at the given time and does not follow the loop's clock.
    platform::Environment environmentOn(std::chrono::system_clock::time_point now) {
        platform::Environment e;
        e.mainQueue = loop;
        e.log = log;
        e.screenSize = {390, 780};
        e.wallClock = [now] { return now; };
        return e;
    }

    void open() {
        picker->delegate = chosen;
        picker->showPickerInView(presenter);
        // Presenting is animated; the popup counts as open only after the loop has moved past the
        // transition.
        loop->advance(ui::kTransitionDuration);
        ASSERT_EQ(presenter->presentedViewController(), picker);
    }

    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    // Must stay below loop and log, which it hands out, and above the window and controllers, so
    // that these are created with the test environment in place.
    platform::ScopedEnvironment env{environmentOn(localNoon(2016, 3, 5))};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    std::shared_ptr<DatePickerViewController> picker = std::make_shared<DatePickerViewController>();
    std::shared_ptr<Chosen> chosen = std::make_shared<Chosen>();

    void SetUp() override {
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
};

}  // namespace

TEST_F(DatePicker, OpensAsAPopupOverTheDimmedScreenAtToday) {
    open();
    EXPECT_TRUE(presenter->isVisible());  // the presenter stays in view underneath
    // Centred on the 390 by 780 screen: 20 on either side leaves a width of 350, and (780 - 255) /
    // 2 puts the top at 262.5.
    EXPECT_EQ(picker->view()->frame(), ui::makeRect(20, (780 - 255) / 2.0, 350, 255));
    EXPECT_EQ(picker->view()->cornerRadius(), 5);
    ASSERT_NE(picker->presentationBackground(), nullptr);
    EXPECT_EQ(picker->presentationBackground()->backgroundColor(), ui::Color::black().withAlpha(0.6));

    auto& wheel = *picker->picker;
    ASSERT_EQ(wheel.numberOfComponents(), 3);
    EXPECT_EQ(wheel.numberOfRowsInComponent(0), 31);  // March
    EXPECT_EQ(wheel.numberOfRowsInComponent(1), 12);
    EXPECT_EQ(wheel.numberOfRowsInComponent(2), 30);
    EXPECT_EQ(wheel.title(0, 2), "2001");
    EXPECT_EQ(wheel.title(29, 2), "2030");
    EXPECT_EQ(wheel.title(0, 1), "tháng 1");
    EXPECT_EQ(wheel.title(11, 1), "tháng 12");
    EXPECT_EQ(wheel.title(4, 0), "5");
    // Rows count from 0, so day 5 is row 4, March is row 2, and 2016 is row 15 of a wheel that
    // starts at 2001.
    EXPECT_EQ(wheel.selectedRowInComponent(0), 4);
    EXPECT_EQ(wheel.selectedRowInComponent(1), 2);
    EXPECT_EQ(wheel.selectedRowInComponent(2), 15);
    EXPECT_EQ(picker->currentDayStr, "5");
    EXPECT_EQ(picker->currentMontthStr, "tháng 3");
    EXPECT_EQ(picker->currentYearStr, "2016");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(wheel.rowHeight(c), 35);
    EXPECT_EQ(wheel.width(0), 60);
    EXPECT_EQ(wheel.width(1), 120);
    EXPECT_EQ(wheel.width(2), 80);
    // There are three components, 0 to 2; an index past them gets no width.
    EXPECT_EQ(picker->pickerViewWidthForComponent(wheel, 3), 0);
}

TEST_F(DatePicker, SelectWithoutTouchingTheWheelHandsOverToday) {
    open();
    EXPECT_TRUE(picker->tap("didTouchButtonSelect:"));
    EXPECT_TRUE(chosen->calls.empty());  // only once the popup has closed
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(chosen->calls, (std::vector<std::array<int, 3>>{{5, 3, 2016}}));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(DatePicker, FebruaryHasTheDaysOfItsYear) {
    open();
    auto& wheel = *picker->picker;
    ASSERT_TRUE(wheel.turn(1, 1));  // February
    // Row 14 is 2001 + 14. The day count has to follow a turn of the year as well as one of the
    // month.
    ASSERT_TRUE(wheel.turn(2, 14));  // 2015
    EXPECT_EQ(wheel.numberOfRowsInComponent(0), 28);
    ASSERT_TRUE(wheel.turn(2, 15));  // 2016
    EXPECT_EQ(wheel.numberOfRowsInComponent(0), 29);

    // Years beyond this wheel's range, through the data source itself.
    struct Case {
        int year, days;
    };
    // A century year is a leap year only when 400 divides it, so 2000 has 29 days and 2100 has 28.
    // The wheel ends at 2030, which is why the fields are set directly.
    for (auto [year, days] : {Case{2015, 28}, Case{2016, 29}, Case{2000, 29}, Case{2100, 28}}) {
        picker->selectedMonth = 2;
        picker->selectedYear = year;
        EXPECT_EQ(picker->pickerViewNumberOfRowsInComponent(wheel, 0), days) << year;
    }
    struct MonthCase {
        int month, days;
    };
    // Numbers that are no month, such as 13 and 0, fall back to 30 days.
    for (auto [month, days] : {MonthCase{1, 31}, MonthCase{4, 30}, MonthCase{8, 31}, MonthCase{11, 30},
                               MonthCase{12, 31}, MonthCase{13, 30}, MonthCase{0, 30}}) {
        picker->selectedMonth = month;
        EXPECT_EQ(picker->pickerViewNumberOfRowsInComponent(wheel, 0), days) << month;
    }
}

TEST_F(DatePicker, ChosenDayMonthAndYearReachTheDelegate) {
    open();
    auto& wheel = *picker->picker;
    ASSERT_TRUE(wheel.turn(2, 15));   // 2016
    ASSERT_TRUE(wheel.turn(1, 10));   // November
    // The day comes last because its rows depend on the month and year already chosen; row 14 is
    // the 15th.
    ASSERT_TRUE(wheel.turn(0, 14));   // 15
    picker->tap("didTouchButtonSelect:");
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(chosen->calls, (std::vector<std::array<int, 3>>{{15, 11, 2016}}));
}

TEST_F(DatePicker, ADayTheNewMonthLacksBecomesItsLastDay) {
    open();
    auto& wheel = *picker->picker;
    ASSERT_TRUE(wheel.turn(0, 30));  // the 31st of March
    ASSERT_TRUE(wheel.turn(1, 3));   // April has 30 days
    EXPECT_EQ(wheel.numberOfRowsInComponent(0), 30);
    // The selection itself moves from 31 to 30, not just the row shown, so the delegate never
    // receives 31 April.
    EXPECT_EQ(picker->selectedDay, 30);
    picker->tap("didTouchButtonSelect:");
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(chosen->calls, (std::vector<std::array<int, 3>>{{30, 4, 2016}}));
}

TEST_F(DatePicker, CancelAndABackgroundTapCloseWithoutACall) {
    open();
    EXPECT_TRUE(picker->tap("didTouchButtonCancel:"));
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    auto again = std::make_shared<DatePickerViewController>();  // a fresh popup each time
    again->delegate = chosen;
    again->showPickerInView(presenter);
    loop->advance(ui::kTransitionDuration);
    ASSERT_EQ(presenter->presentedViewController(), again);
    // The dimmed background acts as a cancel button: the popup closes and the shared delegate
    // still has no call from either popup.
    EXPECT_TRUE(again->presentationBackground()->tap());
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_TRUE(chosen->calls.empty());
}

TEST_F(DatePicker, LayoutHasEveryOutletAndAction) {
    // Needs no open popup; an empty list means that nothing is missing from the layout.
    EXPECT_EQ(picker->verifyLayout(), std::vector<std::string>{});
}
