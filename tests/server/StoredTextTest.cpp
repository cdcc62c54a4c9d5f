// Texts the sandbox stores and screens later show on one line: control, separator and bidi
// characters are refused with the base's refusal, and nothing is stored.

#include "server/Body.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

// A text, whether it must be refused, and a name for the failure message. The same table serves
// the direct check and the requests.
struct TextCase {
    const char* what;
    std::string text;
    bool refused;
};

const TextCase kTexts[] = {
    {"plain Vietnamese", "Nguyễn Văn Bình", false},
    {"apostrophe, dot, digits", "Đỗ Thị O'Hara 2", false},
    {"an emoji", "Bình 🚕", false},
    {"Arabic letters", "\u0627\u0644", false},
    {"NUL", std::string("Bình\0x", 6), true},
    {"tab", "Bình\tx", true},
    {"line feed", "Bình\nx", true},
    {"escape", "Bình\x1b[31m", true},
    {"DEL", "Bình\x7f", true},
    {"C1 control", "Bình\u0085", true},
    {"byte-order mark", "\uFEFFBình", true},
    {"U+FFFE", "Bình\uFFFE", true},
    {"U+FFFF", "Bình\uFFFF", true},
    {"right-to-left override", "Bình \u202E0981", true},
    {"left-to-right embedding", "\u202ABình", true},
    {"pop directional formatting", "Bình\u202C", true},
    {"first-strong isolate", "\u2068Bình\u2069", true},
    {"right-to-left mark", "Bình\u200F", true},
    {"line separator", "Bình\u2028x", true},
};

// Checks the rule by itself, without a server, on accepted and refused texts alike.
TEST(StoredText, OneLineTexts) {
    for (const auto& c : kTexts) EXPECT_EQ(sandbox::Body::refusedInLine(c.text).has_value(), c.refused) << c.what;
}

class StoredTexts : public SandboxTest {};

// Puts each refused text into one field at a time while the others stay good, so the refusal can
// only come from that field.
TEST_F(StoredTexts, RegisterRefusesThemInEveryTextItStores) {
    int n = 0;
    for (const char* key : {"FullName", "Email", "Passport"}) {
        for (const auto& c : kTexts) {
            if (!c.refused) continue;
            SCOPED_TRACE(std::string(key) + ": " + c.what);
            // A new number for each case, from 0981210000 upwards, so the account check below
            // cannot find an account left by an earlier case.
            const std::string phone = "09812" + std::to_string(10000 + n++);
            json body = {{"AccountName", phone}, {"Password", md5Upper("Taxi2025")}, {"TransDate", transDate()},
                         {"FullName", "Nguyễn Văn Bình"}, {"Email", "binh@example.com"}, {"Passport", "012345678"}};
            // In the address the text goes before the @, so the rest still looks like an address.
            body[key] = std::string(key) == "Email" ? "binh" + c.text + "@example.com" : c.text;
            const auto r = post("/Mavrin/api/driver/register", body);
            EXPECT_LT(r.value("ResponseCode", 0), 0) << r.dump();
            // The message must name the field that was refused.
            EXPECT_EQ(r.value("Desc", ""), std::string("Trường \"") + key + "\" chứa ký tự không được phép") << r.dump();
            const auto check = post("/Mavrin/api/driver/checkaccount", {{"AccountName", phone}, {"TransDate", transDate()}});
            // AccountID 0 means no such account. The default of -1 makes a missing field fail
            // instead of passing for it.
            EXPECT_EQ(check.value("AccountID", -1), 0) << "stored: " << check.dump();
        }
    }
    // A good name is still taken.
    const auto r = post("/Mavrin/api/driver/register",
                        {{"AccountName", "0981299999"}, {"Password", md5Upper("Taxi2025")}, {"TransDate", transDate()},
                         {"FullName", "Nguyễn Văn Bình 🚕"}, {"Email", "binh@example.com"}, {"Passport", "012345678"}});
    // Shows that the refusals came from the texts and not from the shape of the request.
    EXPECT_GE(r.value("ResponseCode", -1), 0) << r.dump();
}

}  // namespace
}  // namespace sandboxtest
