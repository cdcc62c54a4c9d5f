/*
 * Reads a record's status text as paid or refused and derives both the colour and the wallet image
 * from that single test, so the two agree for any status.
 */
#include "screens/history/StatusStyle.h"

#include "service/InputRules.h"
#include "service/IntegerValue.h"

namespace status_style {

bool isPaid(const std::optional<std::string>& status) { return integerFromText(status.value_or("")) >= 1; }

ui::Color amountColor(const std::optional<std::string>& status) { return isPaid(status) ? paidColor() : refusedColor(); }

const char* walletImage(const std::optional<std::string>& status) { return isPaid(status) ? kPaidImage : kRefusedImage; }

std::string amountLine(std::int64_t amount) { return InputRules::showCurency(amount) + " VNĐ"; }

}  // namespace status_style
