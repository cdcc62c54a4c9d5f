/*
 * Checks how a history record is built from a JSON object and turned back into a dictionary, an
 * archive or a description, and how a list text becomes a series of records. The single-record
 * tests compare optional fields, where an absent field and an empty text are different values. The
 * list tests hold the decoder against a reference that parses the text whole and builds a record
 * from each element, on a long generated text and at the nesting limit. An element that is not an
 * object keeps its place as an empty record, while a text that is malformed, not an array or
 * nested too deeply gives no records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "service/History.h"

namespace {

// Malformed text throws here, so a mistyped literal fails its test instead of passing as a null
// value.
JSON parse(const char* text) { return JSON::parse(text); }

// The nine values all differ, so a field filled from the wrong key shows up in the comparison.
History full() {
    return History::modelObjectWithDictionary(parse(R"({
        "amount": "150000", "status": "1", "transdate": "2016-03-05 10:11:12", "mscode": "MS01",
        "statusname": "Thành công", "saleaccount": "0981234567", "username": "Nguyễn Văn A",
        "transid": "T123", "desc": "Thanh toan"})"));
}

TEST(History, FillsEveryFieldFromItsMember) {
    const History h = full();
    EXPECT_EQ(h.amount(), "150000");
    EXPECT_EQ(h.status(), "1");
    EXPECT_EQ(h.transdate(), "2016-03-05 10:11:12");
    EXPECT_EQ(h.mscode(), "MS01");
    EXPECT_EQ(h.statusname(), "Thành công");
    EXPECT_EQ(h.saleaccount(), "0981234567");
    EXPECT_EQ(h.username(), "Nguyễn Văn A");
    EXPECT_EQ(h.transid(), "T123");
    EXPECT_EQ(h.desc(), "Thanh toan");
    // The dictionary form keeps the fields' order.
    EXPECT_EQ(h.dictionaryRepresentation().dump(),
              R"({"amount":"150000","status":"1","transdate":"2016-03-05 10:11:12","mscode":"MS01",)"
              R"("statusname":"Thành công","saleaccount":"0981234567","username":"Nguyễn Văn A",)"
              R"("transid":"T123","desc":"Thanh toan"})");
}

TEST(History, OnlyThreeMembersGiveThreeEntries) {
    const History h(parse(R"({"amount": "5000", "status": "0", "transid": "T9", "other": "ignored"})"));
    EXPECT_EQ(h.amount(), "5000");
    EXPECT_EQ(h.status(), "0");
    EXPECT_EQ(h.transid(), "T9");
    for (const auto* field : {&h.transdate(), &h.mscode(), &h.statusname(), &h.saleaccount(), &h.username(), &h.desc()}) {
        EXPECT_FALSE(field->has_value());
    }
    EXPECT_EQ(h.dictionaryRepresentation(), parse(R"({"amount": "5000", "status": "0", "transid": "T9"})"));
}

// Null and missing are the same to a record. Only amount is left in the dictionary, hence the size
// of 1.
TEST(History, NullMemberIsAbsentAndHasNoEntry) {
    const History h(parse(R"({"desc": null, "amount": "1"})"));
    EXPECT_FALSE(h.desc().has_value());
    const JSON map = h.dictionaryRepresentation();
    EXPECT_FALSE(map.contains("desc"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(History, NonObjectGivesAnEmptyRecord) {
    // The first text wraps a usable object in an array; it is not unwrapped, so even that gives
    // the empty record.
    for (const char* text : {R"([{"amount": "1"}])", R"("amount")", "150000", "true", "null", "{}"}) {
        const History h = History::modelObjectWithDictionary(parse(text));
        EXPECT_EQ(h, History()) << text;
        EXPECT_TRUE(h.dictionaryRepresentation().empty()) << text;
    }
}

TEST(History, NonTextMembersAreKeptAsJsonText) {
    // A text member is stored without its quotes, any other kind as compact JSON. The number
    // 150000 therefore equals the text "150000" in full(), and the nested object loses its spaces.
    const History h(parse(R"({"amount": 150000, "status": 1, "transid": 12.5, "desc": {"a": [1, "x"]},
                               "mscode": true, "username": ""})"));
    EXPECT_EQ(h.amount(), "150000");
    EXPECT_EQ(h.status(), "1");
    EXPECT_EQ(h.transid(), "12.5");
    EXPECT_EQ(h.desc(), R"({"a":[1,"x"]})");
    EXPECT_EQ(h.mscode(), "true");
    EXPECT_EQ(h.username(), "");  // an empty text is present, not absent
}

TEST(History, ObjectOrNilForKey) {
    const JSON dict = parse(R"({"a": 1, "n": null, "s": "x"})");
    EXPECT_EQ(History::objectOrNilForKey("a", dict), std::optional<JSON>(JSON(1)));
    EXPECT_EQ(History::objectOrNilForKey("s", dict), std::optional<JSON>(JSON("x")));
    // A null value and a missing key give the same answer, so callers cannot tell them apart here.
    EXPECT_FALSE(History::objectOrNilForKey("n", dict).has_value());
    EXPECT_FALSE(History::objectOrNilForKey("missing", dict).has_value());
    EXPECT_FALSE(History::objectOrNilForKey("A", dict).has_value());
    // A value that is not an object has no keys to find, so the lookup gives nothing rather than
    // failing.
    EXPECT_FALSE(History::objectOrNilForKey("a", parse("[1]")).has_value());
}

TEST(History, ArchiveRoundTripKeepsAbsentFields) {
    // The escapes are JSON's own, since the literal is raw: the field holds real quotes and a line
    // break, which the archive has to escape again. The empty transid must come back as present,
    // not absent.
    History partial(parse(R"({"amount": "1", "desc": "a \"quoted\" text\n", "transid": ""})"));
    for (const History& original : {full(), partial, History()}) {
        const std::string archive = original.encodeWithCoder();
        const auto restored = History::initWithCoder(archive);
        ASSERT_TRUE(restored.has_value()) << archive;
        EXPECT_EQ(*restored, original) << archive;
    }
    // All nine keys are written, in order.
    const JSON archived = JSON::parse(partial.encodeWithCoder());
    std::vector<std::string> keys;
    for (const auto& [key, value] : archived.items()) {
        keys.push_back(key);
    }
    // The archive writes absent fields too, unlike the dictionary form, which leaves them out.
    // Only three fields of partial are set, yet the keys must equal the full list.
    EXPECT_EQ(keys, std::vector<std::string>(History::kKeys.begin(), History::kKeys.end()));
}

TEST(History, CorruptArchiveGivesNoRecord) {
    // An archive is held to a stricter rule than a dictionary: "[]" and a bare text are valid
    // JSON, yet they give no record here, while modelObjectWithDictionary would give an empty one.
    for (const char* archive : {"", "{", "[]", "\"x\"", "garbage"}) {
        EXPECT_FALSE(History::initWithCoder(archive).has_value()) << archive;
    }
}

TEST(History, CopyIsIndependent) {
    const History source = full();
    History copy = source.copyWithZone();
    EXPECT_EQ(copy, source);
    // One field is replaced and one cleared, so that both kinds of change are shown to leave the
    // source alone.
    copy.setAmount("1");
    copy.setDesc(std::nullopt);
    EXPECT_EQ(source.amount(), "150000");
    EXPECT_EQ(source.desc(), "Thanh toan");
    EXPECT_NE(copy, source);
}

TEST(History, DescriptionShowsPresentFields) {
    const History h(parse(R"({"amount": "5", "desc": "d"})"));
    EXPECT_EQ(h.description(), R"({"amount":"5","desc":"d"})");
    EXPECT_EQ(History().description(), "{}");
}

TEST(HistoryList, DecodesDataInfoTextInOrder) {
    // This is a JSON text value that holds the list, not a parsed array; the decoder has to parse
    // it a second time.
    const JSON dataInfo = R"([{"transid": "1", "amount": "100"}, [1, 2], {"transid": "3", "status": 1}, "x"])";
    const auto records = historiesFromDataInfo(dataInfo);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].transid(), "1");
    EXPECT_EQ(records[0].amount(), "100");
    EXPECT_EQ(records[1], History());  // not an object: an empty record in its place
    EXPECT_EQ(records[2].transid(), "3");
    EXPECT_EQ(records[2].status(), "1");
    EXPECT_EQ(records[3], History());
}

TEST(HistoryList, AnythingButAnArrayTextGivesNoRecords) {
    const JSON cases[] = {
        JSON(),                                   // absent / null
        JSON("not json"),
        JSON("[{\"transid\": \"1\"}"),            // truncated
        JSON("{\"transid\": \"1\"}"),             // an object, not an array
        JSON("[]"),
        parse(R"([{"transid": "1"}])"),           // a nested array, not a text
        JSON(42),
    };
    for (const JSON& dataInfo : cases) {
        EXPECT_TRUE(historiesFromDataInfo(dataInfo).empty()) << dataInfo.dump();
    }
}

// What the records of a list text are by definition: the text parsed whole, one record built
// from each element.
std::vector<History> recordsOfParsedText(const std::string& text) {
    std::vector<History> records;
    // A bad text throws here, so this reference suits only valid input. Elements that are not
    // objects still add a record, which keeps the indexes in step with the decoder's.
    for (const JSON& element : JSON::parse(text)) records.emplace_back(element);
    return records;
}

// A long answer with every form a member can take: texts with escapes, numbers, booleans, null,
// nested JSON, missing and repeated keys, keys of no field, and elements that are not objects.
std::string variedListText(int count) {
    std::string text = "[";
    for (int n = 0; n < count; ++n) {
        if (n) text += ',';
        const std::string id = std::to_string(n);
        // The comma is already written, so the continue in cases 7 and 8 leaves the list well
        // formed. Number 7 becomes an array, 17 a text, and 8 and 18 null.
        switch (n % 10) {
            case 7: text += n % 20 == 7 ? R"([1,{"amount":"9"}])" : R"("not a record")"; continue;
            case 8: text += "null"; continue;
            default: break;
        }
        // The amount is a number when n divides by 3 and a text otherwise: 6 gives 6000, 5 gives
        // "5000". Both must end as the same kind of field text.
        text += R"({"transid":")" + id + R"(","amount":)" + (n % 3 ? '"' + id + "000\"" : std::to_string(n * 1000));
        // The remainder by 4 picks a number, a text, a null or a number with an exponent.
        text += R"(,"status":)" + std::string(n % 4 == 0 ? "0" : n % 4 == 1 ? "\"1\"" : n % 4 == 2 ? "null" : "1.5e1");
        text += R"(,"transdate":"2016-03-05 10:11:12","desc":"Cuốc \"xe\" số )" + id + R"(\n\u00e9\ud83d\ude00")";
        // This repeats the desc key written just above. The later one wins, so record 5 holds the
        // object and not the text.
        if (n % 5 == 0) text += R"(,"desc":{"b":[1,2.5,true,null],"a":"x"},"other":{"deep":[[[]]]})";
        // The last number is the largest unsigned 64-bit value, which a signed integer could not
        // hold.
        if (n % 6 == 0) text += R"(,"mscode":false,"username":-12,"saleaccount":18446744073709551615)";
        // The null comes second and wins over the text, so the field ends absent, as in record 11.
        if (n % 11 == 0) text += R"(,"statusname":"Thất bại","statusname":null)";
        text += '}';
    }
    return text + "]";
}

TEST(HistoryList, LongListDecodesAsParsingItWholeDoes) {
    const std::string text = variedListText(100000);
    const auto records = historiesFromDataInfo(JSON(text));
    ASSERT_EQ(records.size(), 100000u);
    EXPECT_TRUE(records == recordsOfParsedText(text));
    // A few by hand, so that the reference itself is checked too.
    EXPECT_EQ(records[5].desc(), R"({"b":[1,2.5,true,null],"a":"x"})");
    EXPECT_EQ(records[6].amount(), "6000");
    EXPECT_EQ(records[6].username(), "-12");
    // 3 % 4 is 3, so the status was written as 1.5e1. It is printed from the parsed number, so the
    // original spelling is lost.
    EXPECT_EQ(records[3].status(), "15.0");
    EXPECT_FALSE(records[2].status().has_value());
    EXPECT_FALSE(records[11].statusname().has_value());
    EXPECT_EQ(records[1].desc(), "Cuốc \"xe\" số 1\né😀");
    EXPECT_EQ(records[7], History());
    EXPECT_EQ(records[8], History());
}

// The limit counts every level: the list, the record and the member's own.
TEST(HistoryList, NestingDeeperThanTheLimitIsRefusedWhereverItIs) {
    // Opens and closes n arrays inside one another: levels(2) is [[]].
    const auto levels = [](int n) {
        return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
    };
    struct Case {
        const char* where;
        std::function<std::string(int)> text;  // the text with `n` levels where it says
        int outer;                             // levels around them
        std::size_t elements;
    };
    // The outer count is what surrounds the nested part: 2 for the list and the record, 3 when an
    // object member adds its own level, 1 for a bare element. In the last case the text is itself
    // the list, and its single element is the next level down.
    const Case cases[] = {
        {"in a field", [&](int n) { return R"([{"transid":"1","desc":)" + levels(n) + "}]"; }, 2, 1},
        {"in a member of no field", [&](int n) { return R"([{"transid":"1","other":)" + levels(n) + "}]"; }, 2, 1},
        {"as an element", [&](int n) { return R"([{"transid":"1"},)" + levels(n) + "]"; }, 1, 2},
        {"inside an object member", [&](int n) { return R"([{"desc":{"a":)" + levels(n) + "}}]"; }, 3, 1},
        {"as the list", [&](int n) { return levels(n); }, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // With 2 levels outside, the member gets the limit less 2, so the whole text is exactly at
        // the limit and must still be kept.
        const int deepest = History::kMaxNesting - c.outer;
        const std::string kept = c.text(deepest);
        const auto records = historiesFromJsonText(kept);
        EXPECT_EQ(records.size(), c.elements);
        EXPECT_TRUE(records == recordsOfParsedText(kept));
        for (int n : {deepest + 1, 100000}) {
            const std::string refused = c.text(n);
            // Shows that the text is well formed, so the empty result on the next line comes from
            // its depth alone.
            EXPECT_FALSE(JSON::parse(refused, nullptr, false).is_discarded());  // a plain parse takes it
            EXPECT_TRUE(historiesFromDataInfo(JSON(refused)).empty()) << n << " levels";
        }
    }
}

TEST(HistoryList, InvalidUtf8TextGivesNoRecords) {
    // The byte 0xFF never occurs in UTF-8. The rest of the text is valid, so this byte is the only
    // ground for refusal.
    EXPECT_TRUE(historiesFromJsonText("[{\"desc\": \"\xff\"}]").empty());
}

}  // namespace
