// Which CA file an ExtraTrustAnchor setting names, and the user's data folder it is read under
// when relative.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/DataHome.h"
#include "service/Endpoints.h"

namespace {

// Sets (or, with nullopt, unsets) one environment variable for the life of the object.
class ScopedVariable {
public:
    // Keeps the pointer, not a copy of the name, so the name must outlive the object; the tests
    // here pass literals.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied because the text getenv points to may change once the variable
        // is set.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset is unset again, not left as an empty string.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct AnchorCase {
    const char* name;
    // nullopt unsets the variable, while "" sets it to nothing; the table has a row for each.
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string setting;
    std::string expected;
};

// Test names show the case, not its bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class TrustAnchor : public testing::TestWithParam<AnchorCase> {};

TEST_P(TrustAnchor, NamesTheFileTheSettingMeans) {
    const AnchorCase& c = GetParam();
    // Both variables are in place before the setting is resolved, so the developer's own
    // environment has no say.
    ScopedVariable xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(Endpoints::trustAnchorFile(c.setting), c.expected);
}

// An absolute XDG_DATA_HOME wins over HOME. When it is unset, empty or relative, "sandbox/ca.crt"
// goes under /home/u plus /.local/share.
INSTANTIATE_TEST_SUITE_P(
    Settings, TrustAnchor,
    testing::Values(
        AnchorCase{"EmptyMeansSystemStoreOnly", "/data", "/home/u", "", ""},
        AnchorCase{"AbsoluteStands", "/data", "/home/u", "/etc/ssl/extra/ca.crt", "/etc/ssl/extra/ca.crt"},
        AnchorCase{"RelativeUnderXdgDataHome", "/data", "/home/u", "farepay-sandbox/certs/ca.crt",
                   "/data/farepay-sandbox/certs/ca.crt"},
        AnchorCase{"RelativeUnderHomeWithoutXdg", std::nullopt, "/home/u", "sandbox/ca.crt",
                   "/home/u/.local/share/sandbox/ca.crt"},
        AnchorCase{"EmptyXdgIsIgnored", "", "/home/u", "sandbox/ca.crt", "/home/u/.local/share/sandbox/ca.crt"},
        AnchorCase{"RelativeXdgIsIgnored", "data", "/home/u", "sandbox/ca.crt",
                   "/home/u/.local/share/sandbox/ca.crt"},
        AnchorCase{"NoDataFolderLeavesItAsItStands", std::nullopt, std::nullopt, "sandbox/ca.crt",
                   "sandbox/ca.crt"}),
    [](const testing::TestParamInfo<AnchorCase>& c) { return c.param.name; });

TEST(DataHome, EmptyWithoutEitherVariable) {
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    // HOME is set but empty here, unlike the last table row, where it is unset; both must count as
    // having no home.
    ScopedVariable home("HOME", "");
    EXPECT_TRUE(platform::userDataHome().empty());
}

}  // namespace
