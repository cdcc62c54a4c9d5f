#pragma once
// Reads vCard text (versions 2.1, 3.0 and 4.0), the file form of a person's contacts.

#include <string_view>
#include <vector>

#include "platform/AddressBook.h"

namespace platform {

// Names (N, or FN when there is no N), phone numbers (TEL) and e-mail addresses (EMAIL), with
// their labels. Unknown properties are skipped; malformed lines too. Never fails: text that is no
// vCard gives no people.
std::vector<Person> parseVCards(std::string_view text);

}  // namespace platform
