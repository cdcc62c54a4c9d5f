// The account picture: the demo driver's login gives an address on the sandbox, the app stores
// it as "AvatarAccount", and a PNG loads from it. Other names never reach outside the folder.

#include "server/Seed.h"
#include "tests/server/EndToEndFixture.h"

namespace sandboxtest {
namespace {

// Reads four bytes, highest first: 00 00 00 80 gives 128. The cast matters where char is signed,
// since 0x80 would otherwise extend to 0xFFFFFF80. The caller must make sure that at + 4 bytes
// exist.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

TEST_F(EndToEnd, DemoDriverPictureIsStoredAtLoginAndLoads) {
    JSON r = logIn(sandbox::demo::DriverPhone, sandbox::demo::DriverPassword);
    ASSERT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();
    ASSERT_TRUE(r["Avatar"].is_string()) << r.dump();
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->httpPort());
    const std::string url = r["Avatar"].get<std::string>();
    // rfind limited to position 0 tests for a prefix. It must hold before base is cut off below to
    // get the path.
    ASSERT_EQ(url.rfind(base + "/sandbox/avatar/", 0), 0u) << url;
    EXPECT_EQ(prefs->stringForKey(session::key::AvatarAccount), url);

    auto picture = http().Get(url.substr(base.size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    const std::string& png = picture->body;
    // Signature, chunk length, chunk type, width and height take 8 + 4 + 4 + 4 + 4 = 24 bytes, all
    // read below.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian32(png, 16), 128u);  // width
    EXPECT_EQ(bigEndian32(png, 20), 128u);  // height
}

TEST_F(EndToEnd, PictureNamesOutsideTheFolderAreNotFound) {
    for (const char* path : {"/sandbox/avatar/missing.png", "/sandbox/avatar/..%2Fsandbox.db",
                             "/sandbox/avatar/sandbox.db", "/sandbox/avatar/%2E%2E%2Fsandbox.db",
                             "/sandbox/avatar/demo-driver.png.tmp"}) {
        SCOPED_TRACE(path);
        auto res = http().Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << res->get_header_value("Content-Type") << " " << res->body.substr(0, 80);
        // An SQLite database file begins with this word, so finding it would mean the database's
        // content was sent.
        EXPECT_EQ(res->body.find("SQLite"), std::string::npos);
    }
}

}  // namespace
}  // namespace sandboxtest
