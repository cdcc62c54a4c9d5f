// Every step a rider and a card holder take, headless against the sandbox, then a search of all
// that the application and the sandbox left behind for a secret: the app's log lines, the
// sandbox's console, every value of the settings database and the raw bytes of every file under
// the app's data folder (the database with its -wal and -shm among them, and so the payment
// journal). The outbox is the sandbox's intended channel for codes: only its own console listing
// is left out.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include <fstream>
#include <iterator>
#include <set>

#include "app/MainViewController.h"
#include "platform/Text.h"
#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Accounts.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/PaymentJournal.h"
#include "service/Session.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/QrFrames.h"

using namespace std::chrono_literals;

namespace {

// Every value of every table of an SQLite file, as text (blobs as their bytes).
std::vector<std::string> databaseValues(const std::filesystem::path& file) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const auto& t : tables) {
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
                out.push_back(t + "." + sqlite3_column_name(s, c) + "=" +
                              (bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, c))) : ""));
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// Whether `text` holds `secret`. A secret of digits only (a texted code, a card serial) counts
// where it stands as a number of its own: six digits inside a hex digest or a longer number are
// chance, and a leaked code is written with something else around it.
bool holds(const std::string& text, const std::string& secret) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const bool digitsOnly = std::all_of(secret.begin(), secret.end(), isDigit);
    const auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
        if (!digitsOnly) return true;
        const auto end = at + secret.size();
        if ((at == 0 || !isAlnum(text[at - 1])) && (end == text.size() || !isAlnum(text[end]))) return true;
    }
    return false;
}

TEST(SecretLeak, NoSecretInLogsSettingsOrFilesAfterTheWholeJourney) {
    testsupport::TempDir data{"farepay-e2e-secret"};
    testing::internal::CaptureStdout();  // the sandbox's console
    std::string error;
    auto server = testsupport::startSandbox(data.path() / "sandbox", error, {.console = true});
    ASSERT_TRUE(server) << error;

    const std::string phone = "0971234567", first = "Secret123", recovered = "Recover456", changed = "Changed789";
    const auto& holder = sandbox::demo::CardHolders[0];
    const std::vector<std::string> passwords = {first, recovered, changed, holder.password};
    std::vector<std::string> secrets;  // the values; their digests and cipher texts are added below
    std::vector<std::string> codes;    // activation, OTPs, card serial, one-time code, token, session keys
    std::vector<std::string> logLines;
    std::vector<std::string> settingsValues;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> ciphers;
    {
        testsupport::AppHarness app;
        auto frames = std::make_shared<platform::capture::MemoryFrameSource>();
        platform::environment().camera = std::make_shared<platform::capture::FixedCamera>(
            platform::capture::VideoDevice::over("Test camera", frames));
        app.useServer(testsupport::sandboxEndpoints(*server));
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        auto okAlert = [&] {
            if (auto a = app.alert()) a->tapButton(0);
            app.settle();
        };
        auto sessionKeys = [&] {
            auto b = BackendManager::ShareInstance();
            for (const auto& v : {b->sessionKey, b->passwordKey})
                if (v && !v->empty()) codes.push_back(*v);
        };

        // Register and activate.
        testsupport::NewRider rider;
        rider.phone = phone;
        rider.password = first;
        const auto activation = testsupport::registerThroughWizard(app, *server, rider);
        ASSERT_FALSE(activation.empty());
        codes.push_back(activation);

        // Log in with remember-login on.
        auto logInAs = [&](const std::string& password) {
            auto screen = app.top<LoginViewController>();
            ASSERT_TRUE(screen);
            if (!screen->btnRemeberLogin->isSelected()) app.tap(*screen, "btnRememberLoginClicked:");
            ASSERT_TRUE(app.prefs()->boolForKey(session::key::IsRememberLogin));
            ASSERT_TRUE(testsupport::signIn(app, phone, password));
            sessionKeys();
        };
        logInAs(first);
        if (HasFatalFailure()) return;
        auto main = std::dynamic_pointer_cast<MainViewController>(app.root());

        // A one-time payment, then a card-serial payment.
        auto openScanner = [&] {
            auto amount = app.top<InputAmountViewController>();
            EXPECT_TRUE(amount);
            app.type(amount->txtAmountValue, "150000");
            app.tap(*amount, "btnNextClicked:");
            app.settle();
            return app.top<ZolentViewController>();
        };
        auto scan = [&](const std::shared_ptr<ZolentViewController>& scanner, const std::string& text) {
            frames->pushStill(testsupport::qrFrame(640, 480, text, 220).toFrame());
            scanner->captureSession->waitUntilIdle();
            ASSERT_TRUE(app.waitForCalls());
        };
        auto code = server->payments().issueOneTimeCode(holder.accountName, 0, "");
        ASSERT_TRUE(code);
        codes.push_back(code->code);
        auto scanner = openScanner();
        ASSERT_TRUE(scanner);
        scan(scanner, code->qrText());
        auto result = app.top<ResultPaymentViewController>();
        ASSERT_TRUE(result);
        result->btnHomeClicked(*result->view());
        app.settle();

        codes.push_back(holder.serial);
        scanner = openScanner();
        ASSERT_TRUE(scanner);
        scan(scanner, holder.serial);
        auto card = app.top<PaymentViewController>();
        ASSERT_TRUE(card);
        app.type(card->txtAmountValue, "150000");
        app.tap(*card, "btnNextClicked:");
        app.type(card->txtPassword, holder.password);
        app.tap(*card, "btnNextViewPassClicked:");
        ASSERT_TRUE(app.waitForCalls());
        ASSERT_TRUE(app.top<ResultPaymentViewController>()) << (app.alert() ? app.alert()->message() : "");
        ASSERT_FALSE(card->token.empty());
        codes.push_back(card->token);

        // History, then log out from the account tab.
        app.top<ResultPaymentViewController>()->btnHistoryClicked(*card->view());
        ASSERT_TRUE(app.waitForCalls());
        auto history = app.top<HistoryViewController>();
        ASSERT_TRUE(history);
        EXPECT_EQ(history->listHistory.size(), 2u);
        main = std::dynamic_pointer_cast<MainViewController>(app.root());
        auto logOut = [&] {
            main->setTabbarIndex(2);
            ASSERT_TRUE(app.waitForCalls());
            auto account = app.top<AccountViewController>();
            ASSERT_TRUE(account);
            app.tap(*account, "btnLogoutClicked:");
            app.settle();
            ASSERT_TRUE(app.top<LoginViewController>());
        };
        logOut();

        // Recovery from the login screen, with the code the sandbox texts.
        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        app.tap(*login, "btnForgotPasswordClicked:");
        app.settle();
        auto forgot = app.top<ForgotPassViewController>();
        ASSERT_TRUE(forgot);
        app.type(forgot->txtPhoneNumber, phone);
        app.tap(*forgot, "btnNextClicked:");
        ASSERT_TRUE(app.waitForCalls());
        auto otp = server->accounts().issueOtp(phone);
        ASSERT_TRUE(otp);
        codes.push_back(*otp);
        app.type(forgot->txtODPCode, *otp);
        app.type(forgot->txtNewPass, recovered);
        app.type(forgot->txtRetypeNewPass, recovered);
        app.tap(*forgot, "btnGetNewPassClicked:");
        ASSERT_TRUE(app.waitForCalls());
        okAlert();
        if (app.top<ForgotPassViewController>()) forgot->backButtonClicked();
        app.settle();

        // Log in with the recovered password, change it, log out.
        logInAs(recovered);
        if (HasFatalFailure()) return;
        main = std::dynamic_pointer_cast<MainViewController>(app.root());
        main->setTabbarIndex(2);
        ASSERT_TRUE(app.waitForCalls());
        auto account = app.top<AccountViewController>();
        ASSERT_TRUE(account);
        app.tap(*account, "btnChangePassClicked:");
        app.settle();
        auto change = app.top<ChangePassViewController>();
        ASSERT_TRUE(change);
        otp = server->accounts().issueOtp(phone);
        ASSERT_TRUE(otp);
        codes.push_back(*otp);
        app.type(change->txtOldPass, recovered);
        app.type(change->txtNewPass, changed);
        app.type(change->txtNewRetypePass, changed);
        app.type(change->txtOTP, *otp);
        app.tap(*change, "btnChangePassClicked:");
        ASSERT_TRUE(app.waitForCalls());
        okAlert();
        change->backButtonClicked();
        app.settle();
        logOut();

        // What the server would see as each password's cipher text.
        auto& encryption = BackendManager::ShareInstance()->encryption();
        for (const auto& p : passwords)
            ciphers.push_back(encryption.doCipher(p, 0));

        logLines = app.log->lines();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(app.dataDirectory())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(entry.path().filename().string(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            if (entry.path().extension() == ".sqlite" || entry.path().extension() == ".db")
                for (auto& v : databaseValues(entry.path())) settingsValues.push_back(std::move(v));
        }
        EXPECT_FALSE(settingsValues.empty());  // the settings database was found and read
        // The payment journal is among the values searched: an entry for each payment, its code
        // masked, no token or password beside it.
        const auto journal = PaymentJournal(app.prefs()).entries();
        ASSERT_EQ(journal.size(), 2u);
        for (const auto& e : journal) {
            EXPECT_EQ(e.state, JournalEntry::State::Paid);
            EXPECT_NE(e.maskedCode.find('*'), std::string::npos) << e.maskedCode;
        }
        EXPECT_TRUE(std::any_of(settingsValues.begin(), settingsValues.end(), [](const std::string& v) {
            return v.find("\"saleAccount\"") != std::string::npos;
        }));
    }
    server->stop();
    server.reset();
    sandbox::setLogQuiet(true);
    const std::string console = testing::internal::GetCapturedStdout();

    std::vector<std::string> consoleLines;
    std::size_t outboxLines = 0;
    for (std::size_t pos = 0; pos < console.size();) {
        auto end = console.find('\n', pos);
        if (end == std::string::npos) end = console.size();
        std::string line = console.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("[outbox]", 0) == 0) ++outboxLines;  // the intended channel for codes
        else consoleLines.push_back(std::move(line));
    }
    EXPECT_GE(outboxLines, 3u);               // activation and two OTPs were "texted"
    EXPECT_GT(consoleLines.size(), 20u);      // the request log was captured

    Encryption digests;
    for (const auto& p : passwords) {
        secrets.push_back(p);
        secrets.push_back(digests.md5(p));
        secrets.push_back(platform::asciiLower(digests.md5(p)));
    }
    for (auto& c : ciphers) secrets.push_back(std::move(c));
    for (auto& c : codes) secrets.push_back(std::move(c));

    struct Source {
        std::string name;
        const std::vector<std::string>* lines;
    };
    std::vector<std::string> fileBytes;
    for (const auto& [name, bytes] : files) fileBytes.push_back(name + ": " + bytes);
    const Source sources[] = {{"app log", &logLines},
                              {"sandbox console", &consoleLines},
                              {"settings value", &settingsValues},
                              {"data file", &fileBytes}};
    std::size_t findings = 0;
    for (const auto& source : sources)
        for (const auto& line : *source.lines)
            for (const auto& secret : secrets)
                if (secret.size() >= 6 && holds(line, secret)) {
                    ++findings;
                    ADD_FAILURE() << source.name << " holds \"" << secret << "\": " << line.substr(0, 200);
                }
    const std::string summary = "scanned " + std::to_string(logLines.size()) + " app log lines, " +
                                std::to_string(consoleLines.size()) + " sandbox console lines (" +
                                std::to_string(outboxLines) + " outbox lines left out), " +
                                std::to_string(settingsValues.size()) + " settings values, " +
                                std::to_string(files.size()) + " files under the data folder; " +
                                std::to_string(secrets.size()) + " secrets, " + std::to_string(findings) + " found";
    std::printf("%s\n", summary.c_str());
    RecordProperty("scanned", summary);
    EXPECT_EQ(findings, 0u);
}

}  // namespace
