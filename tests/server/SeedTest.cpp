// Checks the demo data a freshly started server holds and the QR images written beside it. The
// fixture has already seeded once when a test begins, so each call to seedDemo here is a repeat on
// a filled database. Row counts show that a repeat adds nothing, and decoding the images with
// ZXing shows that they carry the right texts. One code is also paid over TLS, to see that a spent
// code is replaced by the next seed.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include "server/Database.h"
#include "server/QrImage.h"
#include "server/Seed.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

// Failures come back as texts in angle brackets, so a comparison that fails shows whether the file
// or the code was unreadable.
std::string decodeQr(const std::filesystem::path& file) {
    auto image = sandbox::readPng(file);
    if (!image) return "<unreadable " + file.string() + ">";
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // ZXing gets a view of the pixels, one grey byte each, not a copy, so `image` has to live
    // until the read is done.
    auto result = ZXing::ReadBarcode({image->pixels.data(), image->width, image->height, ZXing::ImageFormat::Lum}, hints);
    return result.isValid() ? result.text() : "<no code>";
}

// Returns the first column of the first row, so the SQL must yield a row, as COUNT(*) does. The
// guard is declared before the statement and is therefore released after it.
long long count(sandbox::Database& db, const char* sql) {
    auto guard = db.lock();
    auto s = db.prepare(sql);
    s.step();
    return s.integer(0);
}

class Seed : public SandboxTest {};

TEST_F(Seed, DemoDataIsCompleteAndIdempotent) {
    auto& db = server_->database();
    EXPECT_EQ(db.schemaVersion(), sandbox::Database::kSchemaVersion);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM card_holders"), 3);
    // Kept to compare with after the second seed, since the test does not fix the number itself.
    auto transactions = count(db, "SELECT COUNT(*) FROM transactions");
    EXPECT_GE(count(db, "SELECT COUNT(DISTINCT trans_day) FROM transactions"), 4);
    // No password is kept in clear.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM accounts WHERE password_digest NOT LIKE 'pbkdf2-sha256$%'"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM card_holders WHERE password_digest NOT LIKE 'pbkdf2-sha256$%'"), 0);

    auto again = sandbox::seedDemo(db, server_->accounts(), server_->payments(), server_->options().dataDir);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM card_holders"), 3);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM transactions"), transactions);
    // The repeat still reports three images although the table keeps three codes: unspent codes
    // are reused, not added to.
    EXPECT_EQ(again.oneTimeImages.size(), 3u);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM onetime_codes"), 3);

    // Today's list already shows the demo rides.
    auto s = loginDemo();
    // Local time, as the server shares this process and its time zone.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
    auto r = post("/Mavrin/api/driver/history", {{"mscode", s.mscode}, {"SaleAccount", s.account}, {"Username", ""},
                                                 {"FromDate", today}, {"ToDate", today}, {"Transid", "-1"}});
    ASSERT_EQ(r["ResponseCode"], 1);
    // DataInfo is a string that itself holds JSON, so it is parsed a second time.
    EXPECT_GE(json::parse(r["DataInfo"].get<std::string>()).size(), 1u);
}

TEST_F(Seed, QrImagesDecodeToSerialsAndPayableCodes) {
    auto dir = server_->options().dataDir / "qr";
    for (const auto& h : sandbox::demo::CardHolders)
        EXPECT_EQ(decodeQr(dir / (std::string("card-") + h.serial + ".png")), h.serial);

    auto s = loginDemo();
    auto report = sandbox::seedDemo(server_->database(), server_->accounts(), server_->payments(),
                                    server_->options().dataDir);
    ASSERT_EQ(report.oneTimeImages.size(), 3u);
    auto spentImage = report.oneTimeImages[0];
    std::string text = decodeQr(spentImage);
    // Stops the test here on a short text, because substr(12) throws when the text has fewer than
    // 12 characters.
    ASSERT_EQ(text.size(), 14u) << text;
    // The 14 characters are a 12-character code that begins with OT, and the marker "_1".
    EXPECT_EQ(text.substr(0, 2), "OT");
    EXPECT_EQ(text.substr(12), "_1");
    // What the scanner hands over: the code without its marker.
    std::string info = text.substr(0, 12);
    auto r = postTls("/Mavrin/api/taxi/paymentqrontime",
                     {{"PaymentInfo", info}, {"mscode", s.mscode}, {"Amount", 150000}, {"Description", "Thanh toan"},
                      {"SaleAccount", s.account}, {"Distributorcode", ""}, {"AppOS", ""}, {"securetype", "2"}});
    // Paying spends the code, which sets up the replacement checked next.
    EXPECT_EQ(r["Status"], 1) << r.dump();

    // The spent code's image is replaced by a fresh one on the next seed.
    report = sandbox::seedDemo(server_->database(), server_->accounts(), server_->payments(),
                               server_->options().dataDir);
    EXPECT_FALSE(std::filesystem::exists(spentImage));
    EXPECT_EQ(report.oneTimeImages.size(), 3u);
    // None of the three images may still show the spent text, so a new file name alone would not
    // pass.
    for (const auto& p : report.oneTimeImages) EXPECT_NE(decodeQr(p), text);

    auto issued = sandbox::issueOneTimeCodeImage(server_->payments(), server_->options().dataDir, "", 0);
    ASSERT_FALSE(issued.empty());
    EXPECT_EQ(decodeQr(issued).substr(12), "_1");
}

}  // namespace
}  // namespace sandboxtest
