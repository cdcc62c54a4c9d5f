// The vCard reader on any bytes: it never fails, every person it gives came from a whole card,
// and every number or address it keeps is non-empty with an identifier unique within its card.

#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto people = platform::parseVCards(text);
    // A card counts only once it has ended: count "END" in the text unfolded the way vCard folds
    // lines (a line break followed by a space or tab continues the line), in any case.
    std::string unfolded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            ++i;
            continue;
        }
        unfolded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
    std::size_t ends = 0;
    for (auto at = unfolded.find("END"); at != std::string::npos; at = unfolded.find("END", at + 1)) ++ends;
    FUZZ_CHECK(people.size() <= ends);
    for (const auto& person : people) {
        std::set<int> ids;
        for (const auto* values : {&person.phones, &person.emails})
            for (const auto& v : *values) {
                FUZZ_CHECK(!v.value.empty());
                FUZZ_CHECK(ids.insert(v.identifier).second);
            }
    }
    return 0;
}
