#pragma once
// Hands a document to the device's document saver and tells the person how it went: a toast
// when it is written (with the folder it went to), the notice alert when it is not, nothing when
// they cancelled.

#include <string>

#include "platform/Documents.h"

class BaseViewController;

namespace documents {

inline constexpr const char* kReceiptSaved = "Đã lưu biên lai";
inline constexpr const char* kFileSaved = "Đã xuất tệp";
inline constexpr const char* kNotSaved = "Không lưu được tệp: ";
inline constexpr const char* kNoSaver = "Thiết bị này không lưu được tệp";
// Between the saved message and the folder: "Đã lưu biên lai vào Documents/farepay".
inline constexpr const char* kSavedInto = " vào ";

void saveReceipt(BaseViewController& screen, const platform::Receipt& receipt);
void saveFile(BaseViewController& screen, const std::string& fileName, const std::string& bytes);

}  // namespace documents
