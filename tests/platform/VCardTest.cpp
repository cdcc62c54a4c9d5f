/*
 * Feeds vCard text to the parser and checks the people it returns, from mixed versions and line
 * endings down to text with no complete card.
 */
#include "platform/VCard.h"

#include <gtest/gtest.h>

TEST(VCard, ReadsNamesNumbersAndAddressesOfEachCard) {
    // The folded FN continues after a line break and two spaces: the first marks the fold, the
    // second stays as the gap in the name. The END at the bottom has no BEGIN of its own, so it
    // must not add a fourth person.
    const auto people = platform::parseVCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nguyễn;An;Văn;;\r\nFN:Nguyễn Văn An\r\n"
        "TEL;TYPE=CELL:+84 91 234 5678\r\nTEL;TYPE=WORK,VOICE:028 3822 1234\r\n"
        "item1.EMAIL;TYPE=INTERNET:an@example.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\nFN:Chị\n  Hoa\nTEL;CELL:0987654321\nNOTE:ignored\\, really\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nN:;;;;\nTEL;VALUE=uri:tel:0903456789\nEND:VCARD\n"
        "garbage line\nEND:VCARD\n");
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0].lastName.value_or(""), "Nguyễn");
    EXPECT_EQ(people[0].firstName.value_or(""), "An");
    EXPECT_EQ(people[0].middleName.value_or(""), "Văn");
    ASSERT_EQ(people[0].phones.size(), 2u);
    EXPECT_EQ(people[0].phones[0].value, "+84 91 234 5678");
    EXPECT_EQ(people[0].phones[0].label, "mobile");
    EXPECT_EQ(people[0].phones[1].label, "work");
    EXPECT_NE(people[0].phones[0].identifier, people[0].phones[1].identifier);
    ASSERT_EQ(people[0].emails.size(), 1u);
    EXPECT_EQ(people[0].emails[0].value, "an@example.com");
    // A folded FN and no N: the formatted name stands as the first name.
    EXPECT_EQ(people[1].firstName.value_or(""), "Chị Hoa");
    EXPECT_EQ(people[1].phones.at(0).value, "0987654321");
    // An N of separators alone leaves the name unset.
    EXPECT_FALSE(people[2].firstName);
    EXPECT_EQ(people[2].phones.at(0).value, "0903456789");
}

TEST(VCard, TextThatIsNoVCardGivesNoPeople) {
    // A card counts only once its END is read, so the TEL of the unclosed one is dropped.
    for (const char* text : {"", "BEGIN:VCARD", "END:VCARD\nBEGIN:VCARD\nTEL:0912345678", ":::\n;;;\n", "\x01\xff"})
        EXPECT_TRUE(platform::parseVCards(text).empty()) << text;
}
