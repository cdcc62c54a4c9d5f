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
        Transaction tx(db);
        std::int64_t driverId = 0;
        {
            auto s = db.prepare("SELECT id FROM accounts WHERE phone = ?");
            s.bind(1, demo::DriverPhone);
            if (s.step()) driverId = s.integer(0);
        }
        if (driverId == 0)
            driverId = accounts.createAccount(demo::DriverPhone, demo::DriverPassword, "Nguyễn Văn An",
                                              "an.nguyen@example.com", "012345678901", true);
        // The demo driver's picture, unless the account already has one.
        auto avatar = avatarDir(dataDir) / kDemoAvatar;
        if (std::filesystem::exists(avatar) || writeAvatarPng(avatar))
            db.prepare("UPDATE accounts SET avatar = ? WHERE id = ? AND avatar IS NULL")
                .bind(1, kDemoAvatar)
                .bind(2, driverId)
                .run();
        for (const auto& h : demo::CardHolders) {
            auto s = db.prepare("SELECT 1 FROM card_holders WHERE serial = ?");
            s.bind(1, h.serial);
            if (!s.step()) payments.addCardHolder(h.serial, h.accountName, h.password);
        }
        // Three past days and today, each added once.
        std::int64_t midnight = startOfLocalDay(now);
        for (int back = 3; back >= 0; --back) {
            std::int64_t dayStart = midnight - back * 86400;
            std::string day = localDay(dayStart + 43200);
            auto s = db.prepare("SELECT 1 FROM transactions WHERE kind = 'seed' AND trans_day = ? AND saleaccount = ?");
            s.bind(1, day).bind(2, demo::DriverPhone);
            if (s.step()) continue;
            // Today's records lie before now; earlier days spread over the day.
            std::int64_t span = back == 0 ? std::max<std::int64_t>(now - dayStart, 3) : 86400;
            const struct {
                std::int64_t amount;
                int status;
                int holder;
            } rides[] = {{85000, 1, 0}, {150000, 1, 1}, {42000, back == 2 ? 0 : 1, 2}};
            int i = 0;
            for (const auto& r : rides) {
                std::int64_t when = dayStart + span * (i + 1) / 4;
                payments.recordTransaction(r.amount, r.status, "Thanh toan", demo::CardHolders[r.holder].accountName,
                                           demo::DriverPhone, driverId, "seed", when);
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
    std::vector<std::string> live;
    {
        auto guard = db.lock();
        auto dead = db.prepare("SELECT image FROM onetime_codes WHERE (spent_transid IS NOT NULL OR expires_at <= ?) "
                               "AND image IS NOT NULL");
        dead.bind(1, now);
        while (dead.step()) {
            std::error_code ec;
            std::filesystem::remove(dead.text(0), ec);
        }
        db.prepare("UPDATE onetime_codes SET image = NULL WHERE spent_transid IS NOT NULL OR expires_at <= ?")
            .bind(1, now)
            .run();
        auto s = db.prepare("SELECT image FROM onetime_codes WHERE spent_transid IS NULL AND expires_at > ? AND "
                            "image IS NOT NULL ORDER BY rowid");
        s.bind(1, now);
        while (s.step())
            if (std::filesystem::exists(s.text(0))) live.push_back(s.text(0));
    }
    for (const auto& p : live) report.oneTimeImages.emplace_back(p);
    while (report.oneTimeImages.size() < static_cast<std::size_t>(demo::FreshOneTimeCodes)) {
        auto image = issueOneTimeCodeImage(payments, dataDir, "", 0);
        if (image.empty()) break;
        report.oneTimeImages.push_back(image);
    }
    logLine("demo seed ready: driver " + std::string(demo::DriverPhone) + ", " +
            std::to_string(report.cardImages.size()) + " card images, " +
            std::to_string(report.oneTimeImages.size()) + " one-time code images in " + (dataDir / "qr").string());
    return report;
}

}  // namespace sandbox
