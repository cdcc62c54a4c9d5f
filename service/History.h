#pragma once
// One transaction of a history response: nine optional texts, kept as the server sent them.
// A member that is not a text (a number, an object) is kept as its JSON text, so "amount" and
// "status" read as integers whichever form the server uses.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/Json.h"

class History {
public:
    using Text = std::optional<std::string>;

    // The fields' keys, in the order every operation uses.
    static constexpr std::array<const char*, 9> kKeys = {"amount",      "status",   "transdate",
                                                         "mscode",      "statusname", "saleaccount",
                                                         "username",    "transid",  "desc"};

    // Nesting a text may have, its list and records included; deeper texts are refused like
    // texts that are not JSON (copying and printing a value recurse once per level).
    static constexpr int kMaxNesting = 256;

    History() = default;
    explicit History(const JSON& dictionary) { initWithDictionary(dictionary); }

    // A new record from any JSON value: an object fills the fields, anything else leaves all absent.
    static History modelObjectWithDictionary(const JSON& dictionary);
    History& initWithDictionary(const JSON& dictionary);
    // The member under the key; no value when missing, null, or when the value is not an object.
    static std::optional<JSON> objectOrNilForKey(std::string_view key, const JSON& dictionary);

    // One entry per present field, in field order; absent fields have no entry.
    JSON dictionaryRepresentation() const;
    // The dictionary representation as text, for logging.
    std::string description() const;

    // Keyed archive as a JSON object text: all nine keys in order, null for an absent field.
    std::string encodeWithCoder() const;
    // No record when the archive is not a JSON object.
    static std::optional<History> initWithCoder(std::string_view archive);
    History copyWithZone() const { return *this; }

    bool operator==(const History&) const = default;

    const Text& amount() const { return fields_[0]; }
    const Text& status() const { return fields_[1]; }
    const Text& transdate() const { return fields_[2]; }
    const Text& mscode() const { return fields_[3]; }
    const Text& statusname() const { return fields_[4]; }
    const Text& saleaccount() const { return fields_[5]; }
    const Text& username() const { return fields_[6]; }
    const Text& transid() const { return fields_[7]; }
    const Text& desc() const { return fields_[8]; }
    void setAmount(Text v) { fields_[0] = std::move(v); }
    void setStatus(Text v) { fields_[1] = std::move(v); }
    void setTransdate(Text v) { fields_[2] = std::move(v); }
    void setMscode(Text v) { fields_[3] = std::move(v); }
    void setStatusname(Text v) { fields_[4] = std::move(v); }
    void setSaleaccount(Text v) { fields_[5] = std::move(v); }
    void setUsername(Text v) { fields_[6] = std::move(v); }
    void setTransid(Text v) { fields_[7] = std::move(v); }
    void setDesc(Text v) { fields_[8] = std::move(v); }

private:
    friend class HistoryListReader;  // fills records straight from the parser's events
    std::array<Text, 9> fields_;
};

// The records of a history response's "DataInfo": a JSON text holding an array of transaction
// objects, one record per element in order. Anything else (absent, not a text, not JSON, JSON
// that is not an array) gives no records.
std::vector<History> historiesFromDataInfo(const JSON& dataInfo);
std::vector<History> historiesFromJsonText(std::string_view text);
