#include "service/History.h"

namespace {

// A text member as itself; any other JSON value as its compact JSON text.
std::string asText(const JSON& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, JSON::error_handler_t::replace);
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
    const JSON decoded = JSON::parse(archive, nullptr, false);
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
    const JSON list = JSON::parse(text, nullptr, false);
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
