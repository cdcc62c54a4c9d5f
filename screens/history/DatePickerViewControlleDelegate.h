#pragma once
// What the date picker tells the screen that opened it.

#include <cstdint>

class DatePickerViewControlleDelegate {
public:
    virtual ~DatePickerViewControlleDelegate() = default;
    // The chosen day, month (1 to 12) and year.
    virtual void btnSelectDateClicked(std::int32_t day, std::int32_t month, std::int32_t year) = 0;
};
