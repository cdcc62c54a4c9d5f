#include "service/History.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// A text member as itself; any other JSON value as its compact JSON text.
std::string asText(const JSON& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, JSON::error_handler_t::replace);
}

// Records are flat; a member may hold nested JSON, kept as its text. Some hundred thousand
// levels from a server overflowed the stack while such a member was copied and printed.
constexpr int kMaxNesting = History::kMaxNesting;

// Builds one JSON value from the parser's events, as the library's own parse does, but refuses
// the text once more than kMaxNesting containers are open. The count is its own, so a refusal
// costs nothing extra (a parse with a callback rescans the parent array after every element,
// which made a long list quadratic). `outerDepth`: containers already open around the value.
class BoundedBuilder {
public:
    explicit BoundedBuilder(int outerDepth = 0) : depth_(outerDepth) {}

    bool null() { return put(JSON(nullptr)); }
    bool boolean(bool v) { return put(JSON(v)); }
    bool number_integer(JSON::number_integer_t v) { return put(JSON(v)); }
    bool number_unsigned(JSON::number_unsigned_t v) { return put(JSON(v)); }
    bool number_float(JSON::number_float_t v, const std::string&) { return put(JSON(v)); }
    bool string(std::string& v) { return put(JSON(std::move(v))); }
    bool binary(JSON::binary_t&) { return false; }  // never in a JSON text
    bool start_object(std::size_t) { return open(JSON::object()); }
    bool start_array(std::size_t) { return open(JSON::array()); }
    bool key(std::string& k) {
        member_ = &(*open_.back())[std::move(k)];  // a repeated key keeps its place, takes the last value
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The value, once its last event has come.
    bool complete() const { return started_ && open_.empty(); }
    JSON& value() { return value_; }

private:
    JSON* place(JSON v) {
        if (open_.empty()) {
            value_ = std::move(v);
            started_ = true;
            return &value_;
        }
        JSON& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool put(JSON v) {
        place(std::move(v));
        return true;
    }
    bool open(JSON container) {
        if (++depth_ > kMaxNesting) return false;
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        --depth_;
        open_.pop_back();
        return true;
    }

    int depth_;
    bool started_ = false;
    JSON value_;
    std::vector<JSON*> open_;
    JSON* member_ = nullptr;
};

JSON parseBounded(std::string_view text) {
    BoundedBuilder builder;
    if (!JSON::sax_parse(text, &builder) || !builder.complete()) return JSON(JSON::value_t::discarded);
    return std::move(builder.value());
}

}  // namespace

// The records of a list text straight from the parser's events: no document of the whole list is
// built, only records, each text member moved into its field. A member holding nested JSON (and
// an element that is an array) goes through the bounded builder, which counts the nesting on from
// where the member sits. The result is what building each record from a parsed document gives.
class HistoryListReader {
public:
    bool null() { return nested_ ? nested_->null() : scalar(std::nullopt); }
    bool boolean(bool v) { return nested_ ? nested_->boolean(v) : scalar(asText(JSON(v))); }
    bool number_integer(JSON::number_integer_t v) { return nested_ ? nested_->number_integer(v) : scalar(asText(JSON(v))); }
    bool number_unsigned(JSON::number_unsigned_t v) {
        return nested_ ? nested_->number_unsigned(v) : scalar(asText(JSON(v)));
    }
    bool number_float(JSON::number_float_t v, const std::string& s) {
        return nested_ ? nested_->number_float(v, s) : scalar(asText(JSON(v)));
    }
    bool string(std::string& v) { return nested_ ? nested_->string(v) : scalar(std::move(v)); }
    bool binary(JSON::binary_t&) { return false; }
    bool key(std::string& k) {
        if (nested_) return nested_->key(k);
        field_ = fieldOf(k);
        return true;
    }
    bool start_object(std::size_t n) {
        if (nested_) return nested_->start_object(n);
        switch (depth_) {
            case 0: return false;  // an object, not a list
            case 1: records_.emplace_back(); depth_ = 2; field_ = -1; return true;
            default: return beginNested().start_object(n);
        }
    }
    bool end_object() {
        if (nested_) return nested_->end_object() && endNested();
        depth_ = 1;  // the record is complete
        return true;
    }
    bool start_array(std::size_t n) {
        if (nested_) return nested_->start_array(n);
        switch (depth_) {
            case 0: depth_ = 1; return true;
            case 1: records_.emplace_back(); field_ = -1; return beginNested().start_array(n);  // stays empty
            default: return beginNested().start_array(n);
        }
    }
    bool end_array() {
        if (nested_) return nested_->end_array() && endNested();
        depth_ = 0;  // the list is complete
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::vector<History>& records() { return records_; }

private:
    static int fieldOf(const std::string& key) {
        for (std::size_t i = 0; i < History::kKeys.size(); ++i)
            if (key == History::kKeys[i]) return static_cast<int>(i);
        return -1;
    }
    // An element that is not an object gives an empty record; a member (null: absent) its field.
    bool scalar(History::Text text) {
        switch (depth_) {
            case 0: return false;  // not a list
            case 1: records_.emplace_back(); return true;
            default:
                if (field_ >= 0) records_.back().fields_[static_cast<std::size_t>(field_)] = std::move(text);
                return true;
        }
    }
    BoundedBuilder& beginNested() { return nested_.emplace(depth_); }
    bool endNested() {
        if (!nested_->complete()) return true;
        if (depth_ == 2 && field_ >= 0)
            records_.back().fields_[static_cast<std::size_t>(field_)] = asText(nested_->value());
        nested_.reset();
        return true;
    }

    int depth_ = 0;  // containers open outside any nested member: 1 in the list, 2 in a record
    int field_ = -1;
    std::optional<BoundedBuilder> nested_;
    std::vector<History> records_;
};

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
    HistoryListReader reader;
    if (!JSON::sax_parse(text, &reader)) return {};
    return std::move(reader.records());
}
