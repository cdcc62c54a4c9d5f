#include "service/History.h"

namespace {

// A text member as itself; any other JSON value as its compact JSON text.
std::string asText(const JSON& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, JSON::error_handler_t::replace);
}

// Records are flat; a member may hold nested JSON, kept as its text. Copying and printing a JSON
// value recurse once per level, so a text nested deeper than this is refused like one that is
// not JSON: some hundred thousand levels from a server overflowed the stack.
constexpr int kMaxNesting = 256;

JSON parseBounded(std::string_view text) {
    bool tooDeep = false;
    JSON value = JSON::parse(
        text,
        [&tooDeep](int depth, JSON::parse_event_t, JSON&) {
            if (depth > kMaxNesting) tooDeep = true;
            return !tooDeep;
        },
        false);
    return tooDeep ? JSON(JSON::value_t::discarded) : value;
}

}  // namespace

History History::modelObjectWithDictionary(const JSON& dictionary) { return History(dictionary); }

History& History::initWithDictionary(const JSON& dictionary) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const auto value = objectOrNilForKey(kKeys[i], dictionary);
        fields_[i] = value ? std::optional<std::string>(asText(*value)) : std::nullopt;
    }
    return *this;
}

std::optional<JSON> History::objectOrNilForKey(std::string_view key, const JSON& dictionary) {
    if (!dictionary.is_object()) {
        return std::nullopt;
    }
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

JSON History::dictionaryRepresentation() const {
    JSON map = JSON::object();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (fields_[i]) {
            map[kKeys[i]] = *fields_[i];
        }
    }
    return map;
}

std::string History::description() const {
    return dictionaryRepresentation().dump(-1, ' ', false, JSON::error_handler_t::replace);
}

std::string History::encodeWithCoder() const {
    JSON archive = JSON::object();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        archive[kKeys[i]] = fields_[i] ? JSON(*fields_[i]) : JSON(nullptr);
    }
    return archive.dump(-1, ' ', false, JSON::error_handler_t::replace);
}

std::optional<History> History::initWithCoder(std::string_view archive) {
    const JSON decoded = parseBounded(archive);
    if (!decoded.is_object()) {
        return std::nullopt;
    }
    return History(decoded);
}

std::vector<History> historiesFromDataInfo(const JSON& dataInfo) {
    if (!dataInfo.is_string()) {
        return {};
    }
    return historiesFromJsonText(dataInfo.get_ref<const std::string&>());
}

std::vector<History> historiesFromJsonText(std::string_view text) {
    const JSON list = parseBounded(text);
    if (!list.is_array()) {
        return {};
    }
    std::vector<History> records;
    records.reserve(list.size());
    for (const JSON& element : list) {
        records.emplace_back(element);
    }
    return records;
}
