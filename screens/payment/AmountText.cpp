/*
 * Converts between the grouped text of an amount and its number. Each reading of a number strips
 * the dots first, since parsing stops at the first non-digit: "150.000" would otherwise read as
 * 150.
 */
#include "screens/payment/AmountText.h"

#include "service/InputRules.h"
#include "service/IntegerValue.h"

namespace amount_text {

namespace {
// Characters, not bytes: the threshold counts what the person sees.
std::size_t characterCount(std::string_view text) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a three-byte character counts once.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

std::string withoutSeparators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out.push_back(c);
    return out;
}

std::string regrouped(const std::string& text) {
    // Deleting a digit from "1.500" leaves "1.50", still 4 characters, which becomes "150".
    if (characterCount(text) < 4) return text;
    return InputRules::showCurency(integerFromText(withoutSeparators(text)));
}

std::string limitMessage() { return "Số tiền tối đa là " + InputRules::showCurency(kMaxAmount) + " VNĐ"; }

bool withinLimit(std::string_view text) { return integerFromText(withoutSeparators(text)) <= kMaxAmount; }

std::optional<std::int32_t> protocolAmount(std::string_view text) {
    return toInt32(integerFromText(withoutSeparators(text)));
}

}  // namespace amount_text
