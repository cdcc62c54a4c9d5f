// Inputs found by fuzzing the sandbox's routes, kept as regressions.

#include <string>

#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

const std::string kDriver = "/Mavrin/api/driver";

using FuzzRoutesRegression = SandboxTest;

// The e-mail check ran a backtracking regular expression whose recursion grows with the text's
// length: an address of some ten thousand characters, well inside the payload limit, overflowed
// the stack of the server's worker thread and ended the whole server. Addresses of any length
// are judged by the same rule as before.
TEST_F(FuzzRoutesRegression, LongEmailAddressesAreJudgedWithoutCrashing) {
    struct Case {
        std::string email;
        int responseCode;
    };
    const Case cases[] = {
        {std::string(60000, 'a') + "@b.vn", 1},
        {"a@" + std::string(60000, 'b') + ".vn", 1},
        {std::string(60000, 'a') + " @b.vn", -2},
        {"a@b." + std::string(60000, 'c'), -2},
        {std::string(60000, '@'), -2},
        {"a@b.c", -2},
        {"a@b.toolong", -2},
        {"a b@c.vn", -2},
        {"a@b@c.vn", -2},
        {"driver@example.vn", 1},
        {"x.y+z%1@mail-1.example.com", 1},
    };
    int phone = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.substr(0, 40) + "... (" + std::to_string(c.email.size()) + " characters)");
        const json r = post(kDriver + "/register", {{"AccountName", "091200" + std::to_string(4000 + phone++)},
                                                   {"Password", md5Upper("Secret123")},
                                                   {"TransDate", transDate()},
                                                   {"FullName", "Nguyễn Văn A"},
                                                   {"Email", c.email},
                                                   {"Passport", "012345678"}});
        EXPECT_EQ(r.value("ResponseCode", 0), c.responseCode) << r.dump();
    }
    EXPECT_EQ(server_->serverErrors(), 0);
}

}  // namespace
}  // namespace sandboxtest
