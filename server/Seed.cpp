/*
 * Fills the database with demo records and draws the matching QR images, adding only what a lookup
 * shows to be absent. Accounts, card holders and rides go in under one lock and one transaction.
 * Card images follow, then one-time codes: dead images are deleted, live ones counted, and new
 * codes issued to make up the number.
 */
#include "server/Seed.h"

#include "server/Accounts.h"
#include "server/Avatar.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Log.h"
#include "server/Payments.h"
#include "server/QrImage.h"
#include "server/Secrets.h"

namespace sandbox {

std::filesystem::path issueOneTimeCodeImage(Payments& payments, const std::filesystem::path& dataDir,
                                            const std::string& holder, long long amount) {
    // The path is settled first because issueOneTimeCode() takes it as an argument, while the text
    // to draw exists only once the code does. Four random bytes give eight hex characters in the
    // name.
    auto image = dataDir / "qr" / ("onetime-" + randomHex(4) + ".png");
    auto code = payments.issueOneTimeCode(holder, amount, image.string());
    if (!code || !writeQrPng(code->qrText(), image)) return {};
    return image;
}

SeedReport seedDemo(Database& db, Accounts& accounts, Payments& payments, const std::filesystem::path& dataDir) {
    SeedReport report;
    std::int64_t now = nowSeconds();
    {
        auto guard = db.lock();
        // Declared after the guard, so it is destroyed first, while the database is still locked.
        Transaction tx(db);
        auto driverId = accounts.accountId(demo::DriverPhone);
        if (!driverId)
            driverId = accounts.createAccount(demo::DriverPhone, demo::DriverPassword, "Nguyễn Văn An",
                                              "an.nguyen@example.com", "012345678901", true);
        // The demo driver's picture, unless the account already has one.
        auto avatar = avatarDir(dataDir) / kDemoAvatar;
        if (std::filesystem::exists(avatar) || writeAvatarPng(avatar)) accounts.setAvatarIfNone(*driverId, kDemoAvatar);
        for (const auto& h : demo::CardHolders)
            if (!payments.hasCardHolder(h.serial)) payments.addCardHolder(h.serial, h.accountName, h.password);
        // Three past days and today, each added once.
        std::int64_t midnight = startOfLocalDay(now);
        for (int back = 3; back >= 0; --back) {
            std::int64_t dayStart = midnight - back * 86400;
            // Noon is used to name the day: if a clock change puts dayStart at 23:00 or 01:00,
            // twelve hours later is still inside the intended date.
            std::string day = localDay(dayStart + 43200);
            if (payments.hasTransactions("seed", day, demo::DriverPhone)) continue;
            // Today's records lie before now; earlier days spread over the day.
            std::int64_t span = back == 0 ? std::max<std::int64_t>(now - dayStart, 3) : 86400;
            const struct {
                std::int64_t amount;
                int status;
                int holder;
            } rides[] = {{85000, 1, 0}, {150000, 1, 1}, {42000, back == 2 ? 0 : 1, 2}};
            // The third ride of two days ago has status 0; the other rides have 1.
            int i = 0;
            for (const auto& r : rides) {
                // Rides fall at one, two and three quarters of the span: 21600, 43200 and 64800
                // seconds into a full day.
                std::int64_t when = dayStart + span * (i + 1) / 4;
                payments.recordTransaction(r.amount, r.status, "Thanh toan", demo::CardHolders[r.holder].accountName,
                                           demo::DriverPhone, *driverId, "seed", when);
                ++i;
            }
        }
        tx.commit();
    }
    for (const auto& h : demo::CardHolders) {
        auto image = dataDir / "qr" / (std::string("card-") + h.serial + ".png");
        if (!std::filesystem::exists(image)) writeQrPng(h.serial, image);
        report.cardImages.push_back(image);
    }
    // Images of codes that can no longer pay are removed; fresh codes are issued up to the count.
    {
        auto guard = db.lock();
        for (const auto& image : payments.forgetDeadCodeImages(now)) {
            std::error_code ec;
            // With the error code overload, a file that can't be removed doesn't end the seeding
            // with an exception.
            std::filesystem::remove(image, ec);
        }
        // A live code whose image has gone is not counted, so the loop below issues another in its
        // place.
        for (const auto& image : payments.liveCodeImages(now))
            if (std::filesystem::exists(image)) report.oneTimeImages.emplace_back(image);
    }
    while (report.oneTimeImages.size() < static_cast<std::size_t>(demo::FreshOneTimeCodes)) {
        auto image = issueOneTimeCodeImage(payments, dataDir, "", 0);
        // Without this break a lasting failure would loop forever, since the list would never
        // grow.
        if (image.empty()) break;
        report.oneTimeImages.push_back(image);
    }
    logLine("demo seed ready: driver " + std::string(demo::DriverPhone) + ", " +
            std::to_string(report.cardImages.size()) + " card images, " +
            std::to_string(report.oneTimeImages.size()) + " one-time code images in " + (dataDir / "qr").string());
    return report;
}

}  // namespace sandbox
