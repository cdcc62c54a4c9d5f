// History records from any JSON value, and the history response's "DataInfo" text.
// The input is read both as a JSON document and as the "DataInfo" text itself.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "service/History.h"
#include "service/IntegerValue.h"

namespace {

void checkRecord(const History& record, const JSON& source) {
    const JSON map = record.dictionaryRepresentation();
    std::size_t present = 0;
    const History::Text* fields[] = {&record.amount(),      &record.status(),   &record.transdate(),
                                     &record.mscode(),      &record.statusname(), &record.saleaccount(),
                                     &record.username(),    &record.transid(),  &record.desc()};
    for (std::size_t i = 0; i < History::kKeys.size(); ++i) {
        const char* key = History::kKeys[i];
        const bool member = source.is_object() && source.contains(key) && !source[key].is_null();
        FUZZ_CHECK(fields[i]->has_value() == member);
        if (!member) {
            FUZZ_CHECK(!map.contains(key));
            continue;
        }
        ++present;
        FUZZ_CHECK(map[key] == JSON(**fields[i]));
        if (source[key].is_string()) FUZZ_CHECK(**fields[i] == source[key].get<std::string>());
    }
    FUZZ_CHECK(map.size() == present);
    // Amount and status read as integers whatever form they came in.
    (void)integerFromText(record.amount().value_or(""));
    (void)integerFromText(record.status().value_or(""));
    (void)record.description();

    // Archive, restore and copy keep every field, absent ones included.
    const auto restored = History::initWithCoder(record.encodeWithCoder());
    FUZZ_CHECK(restored.has_value() && *restored == record);
    FUZZ_CHECK(record.copyWithZone() == record);
}

// The deepest nesting of a JSON text: brackets and braces outside its strings.
int nesting(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const JSON value = JSON::parse(text, nullptr, false);
    if (!value.is_discarded()) checkRecord(History::modelObjectWithDictionary(value), value);

    const auto records = historiesFromDataInfo(JSON(text));
    FUZZ_CHECK(records == historiesFromJsonText(text));
    if (value.is_discarded() || !value.is_array() || nesting(text) > History::kMaxNesting) {
        FUZZ_CHECK(records.empty());
    } else {
        // The list is read from the parser's events: each record as if built from the parsed element.
        FUZZ_CHECK(records.size() == value.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            checkRecord(records[i], value[i]);
            FUZZ_CHECK(records[i] == History(value[i]));
        }
    }
    // "DataInfo" that is not a text gives no records.
    if (!value.is_discarded() && !value.is_string()) FUZZ_CHECK(historiesFromDataInfo(value).empty());
    return 0;
}
