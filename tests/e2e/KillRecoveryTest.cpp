// The application's core as a real process, killed with SIGKILL after its card payment has left
// and the sandbox has charged, before the answer arrives; started again over the same data
// folder, it settles the payment from the sandbox's history, shows the driver its result and
// charges nothing more. The charges are counted in the sandbox's own database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/Seed.h"
#include "server/Server.h"
#include "service/PaymentJournal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCerts.h"

using namespace std::chrono_literals;
using testsupport::Fault;

namespace {

using Child = testsupport::ChildProcess;

// The sandbox's card charges, newest first, from its own database.
std::vector<std::string> cardCharges(const std::filesystem::path& db) {
    std::vector<std::string> out;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT transid FROM transactions WHERE kind = 'card' ORDER BY transid DESC", -1,
                           &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) out.push_back(std::to_string(sqlite3_column_int64(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(handle);
    return out;
}

TEST(KillRecovery, AKilledPaymentIsSettledAtTheNextStartAndChargedOnce) {
    testsupport::TempDir data{"farepay-kill"};
    std::string error;
    auto server = testsupport::startSandbox(data.path() / "sandbox", error);
    ASSERT_TRUE(server) << error;
    testsupport::MisbehavingServer plain(Fault::None, server->httpPort());
    ASSERT_TRUE(plain.ok());
    const auto appData = data.path() / "app";
    std::filesystem::create_directories(appData);
    const auto db = data.path() / "sandbox" / "sandbox.db";
    const auto before = cardCharges(db);
    const auto& holder = sandbox::demo::CardHolders[0];
    const std::vector<std::string> common = {FAREPAY_PAYMENT_PROCESS,
                                             "",
                                             appData.string(),
                                             std::to_string(plain.port()),
                                             std::to_string(server->tlsPort()),
                                             testsupport::TestCerts::shared().caFile,
                                             sandbox::demo::DriverPhone,
                                             sandbox::demo::DriverPassword};

    // The payment reaches the sandbox, which charges; its answer is held back.
    plain.setFault(Fault::HoldReply, "/payment");
    {
        auto args = common;
        args[1] = "pay";
        args.push_back(holder.serial);
        args.push_back(holder.password);
        Child pay;
        ASSERT_TRUE(pay.start(args));
        ASSERT_EQ(pay.readLine(), "sent");
        // Killed once the sandbox holds the charge: the answer is on its way, never arriving.
        for (auto end = std::chrono::steady_clock::now() + 30s;
             cardCharges(db).size() == before.size() && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(cardCharges(db).size(), before.size() + 1);
        ASSERT_EQ(::kill(pay.pid, SIGKILL), 0);
        const int status = pay.wait(10s);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    EXPECT_EQ(plain.count("/payment"), 1u);
    {
        PaymentJournal journal(std::make_shared<SettingsStore>(appData / "settings.sqlite"));
        const auto entries = journal.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].state, JournalEntry::State::Sending);  // the run ended before the answer
        EXPECT_EQ(entries[0].amount, 150000);
        EXPECT_EQ(entries[0].holderAccount, holder.accountName);
    }

    // Started again over the same folder, the sandbox answering.
    plain.setFault(Fault::None);
    auto args = common;
    args[1] = "recover";
    Child recover;
    ASSERT_TRUE(recover.start(args));
    const std::string line = recover.readLine();
    const int status = recover.wait(60s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto after = cardCharges(db);
    ASSERT_EQ(after.size(), before.size() + 1);  // charged exactly once
    EXPECT_EQ(line, "paid " + after.front() + "|PG - " + after.front());  // and the driver is shown it
    EXPECT_EQ(plain.count("/payment"), 1u);
    PaymentJournal journal(std::make_shared<SettingsStore>(appData / "settings.sqlite"));
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0].state, JournalEntry::State::Paid);
    EXPECT_EQ(journal.entries()[0].transid, after.front());
    server->stop();
}

}  // namespace
