// What the sandbox keeps and shows: data only its owner can read, its own pages only for a
// browser or tool on this machine, and a console log that no request can write lines into.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Seed.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Every folder of the tree 0700 and every file 0600; at least one of each kind named.
void expectPrivateTree(const fs::path& root, const std::vector<std::string>& mustHave) {
    EXPECT_EQ(modeOf(root), 0700u) << root;
    for (const auto& name : mustHave) EXPECT_TRUE(fs::exists(root / name)) << name;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    }
}

// A data folder left open to others by an earlier version, opened by a fresh start.
class OpenFolderFromBefore : public SandboxTest {
protected:
    void adjust(sandbox::Options& o) override {
        fs::create_directories(o.dataDir / "qr");
        std::ofstream(o.dataDir / "qr" / "old.png") << "x";
        fs::permissions(o.dataDir / "qr" / "old.png", fs::perms(0644));
        fs::permissions(o.dataDir / "qr", fs::perms(0755));
        fs::permissions(o.dataDir, fs::perms(0755));
    }
};

TEST_F(SandboxTest, DataFolderAndEveryFileInItAreTheOwnersOnly) {
    // Activity that writes: the WAL, an outbox message, a one-time code's image.
    registerAndActivate("0912000111", "Secret123");
    ASSERT_FALSE(sandbox::issueOneTimeCodeImage(server_->payments(), server_->options().dataDir, "", 0).empty());
    expectPrivateTree(server_->options().dataDir, {"sandbox.db", "sandbox.db-wal", "qr", "avatars"});
}

TEST_F(OpenFolderFromBefore, IsTightenedAtStart) {
    expectPrivateTree(server_->options().dataDir, {"qr/old.png", "sandbox.db"});
}

TEST_F(SandboxTest, LoopbackPagesNeedALoopbackHostWithThePortAndJsonToPost) {
    const std::string port = std::to_string(server_->httpPort());
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200},    {"[::1]:" + port, 200},
        {"127.0.0.1", 403},         {"localhost", 403},            {"127.0.0.1:1", 403},
        {"evil.example:" + port, 403}, {"127.0.0.1.evil.example:" + port, 403}, {"", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Host: " + c.host);
        auto r = http().Get("/sandbox/outbox", {{"Host", c.host}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_TRUE(json::parse(r->body, nullptr, false).is_object());
        r = http().Get("/sandbox/avatar/demo-driver.png", {{"Host", c.host}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
    }
    // What a page can post without asking the browser first is refused, and no code is issued.
    const std::string body = json{{"AccountName", sandbox::demo::DriverPhone}}.dump();
    for (const char* type : {"text/plain", "application/x-www-form-urlencoded"}) {
        SCOPED_TRACE(type);
        auto r = http().Post("/sandbox/otp", body, type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 415);
    }
    EXPECT_TRUE(server_->outbox().forPhone(sandbox::demo::DriverPhone, 5).empty());
    auto r = http().Post("/sandbox/otp", body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(server_->outbox().forPhone(sandbox::demo::DriverPhone, 5).size(), 1u);
}

TEST(Log, ControlCharactersAreEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"GET /a 200", "GET /a 200"},
        {"GET /a\nlistening http=1 tls=2 200", "GET /a\\x0Alistening http=1 tls=2 200"},
        {std::string("a\r\tb\x1b[2Jc\x7f", 10), "a\\x0D\\x09b\\x1B[2Jc\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"Thông báo", "Thông báo"},
    };
    for (const auto& c : cases) EXPECT_EQ(sandbox::printable(c.in), c.out);
}

class ConsoleLog : public SandboxTest {
protected:
    void adjust(sandbox::Options& o) override {
        o.quiet = false;
        sandbox::setLogQuiet(false);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        SandboxTest::TearDown();
        sandbox::setLogQuiet(true);
    }
};

TEST_F(ConsoleLog, ARequestPathCannotWriteALineOfItsOwn) {
    auto r = http().Get("/x%0Alistening%20http=1%20tls=2%0D%0A");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    server_->stop();  // every line written
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GET /x\\x0Alistening http=1 tls=2\\x0D\\x0A 404\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nlistening http=1"), std::string::npos) << out;
}

}  // namespace
}  // namespace sandboxtest
