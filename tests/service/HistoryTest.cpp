#include <gtest/gtest.h>

#include "service/History.h"

namespace {

JSON parse(const char* text) { return JSON::parse(text); }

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

TEST(History, NullMemberIsAbsentAndHasNoEntry) {
    const History h(parse(R"({"desc": null, "amount": "1"})"));
    EXPECT_FALSE(h.desc().has_value());
    const JSON map = h.dictionaryRepresentation();
    EXPECT_FALSE(map.contains("desc"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(History, NonObjectGivesAnEmptyRecord) {
    for (const char* text : {R"([{"amount": "1"}])", R"("amount")", "150000", "true", "null", "{}"}) {
        const History h = History::modelObjectWithDictionary(parse(text));
        EXPECT_EQ(h, History()) << text;
        EXPECT_TRUE(h.dictionaryRepresentation().empty()) << text;
    }
}

TEST(History, NonTextMembersAreKeptAsJsonText) {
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
    EXPECT_FALSE(History::objectOrNilForKey("n", dict).has_value());
    EXPECT_FALSE(History::objectOrNilForKey("missing", dict).has_value());
    EXPECT_FALSE(History::objectOrNilForKey("A", dict).has_value());
    EXPECT_FALSE(History::objectOrNilForKey("a", parse("[1]")).has_value());
}

TEST(History, ArchiveRoundTripKeepsAbsentFields) {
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
    EXPECT_EQ(keys, std::vector<std::string>(History::kKeys.begin(), History::kKeys.end()));
}

TEST(History, CorruptArchiveGivesNoRecord) {
    for (const char* archive : {"", "{", "[]", "\"x\"", "garbage"}) {
        EXPECT_FALSE(History::initWithCoder(archive).has_value()) << archive;
    }
}

TEST(History, CopyIsIndependent) {
    const History source = full();
    History copy = source.copyWithZone();
    EXPECT_EQ(copy, source);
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

TEST(HistoryList, InvalidUtf8TextGivesNoRecords) {
    EXPECT_TRUE(historiesFromJsonText("[{\"desc\": \"\xff\"}]").empty());
}

}  // namespace
