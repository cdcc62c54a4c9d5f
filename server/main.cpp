// farepay-sandbox: the sandbox payment server and its helper commands.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "server/Accounts.h"
#include "server/Database.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"

namespace {

// Printed to standard output with status 0 when help is asked for, and to standard error, after
// the specific message, when a helper option is unknown or the server options do not parse; both
// of those exit with status 2.
const char* kUsage =
    "usage:\n"
    "  farepay-sandbox [--http-port N] [--tls-port N] [--data DIR] [--cert FILE --key FILE]\n"
    "                  [--bind ADDR] [--seed demo] [--version-ios N] [--cipher-key TEXT]\n"
    "                  [--ports-file FILE] [--quiet]\n"
    "  farepay-sandbox outbox --data DIR [--limit N]\n"
    "  farepay-sandbox otp --data DIR --account PHONE\n"
    "  farepay-sandbox issue-otc --data DIR [--amount N] [--holder ACCOUNT]\n"
    "  farepay-sandbox --help | --version\n"
    "Port 0 picks a free port; the bound ports are printed as \"listening http=N tls=M\".\n"
    "See farepay-sandbox(1).\n";

// The handler only sets this flag, because little else may be done inside a signal handler;
// logging and stopping the server happen later in main. volatile sig_atomic_t is the type a
// handler may write while the main flow reads it.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// Options of the helper commands: --data plus the command's own.
bool toolOptions(const std::vector<std::string>& args, std::string& data, std::vector<std::pair<std::string, std::string>>& extra,
                 const std::vector<std::string>& allowed) {
    // Stands unless --data is given; when --data is repeated, the last one wins.
    data = "var/sandbox";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Options always come as name and value, so a name in last place is refused before it is
        // looked up: `otp --foo` reports a missing value, not an unknown option.
        if (i + 1 >= args.size()) {
            std::cerr << args[i] << " needs a value\n";
            return false;
        }
        if (args[i] == "--data") {
            data = args[++i];
            continue;
        }
        bool ok = false;
        for (const auto& a : allowed) ok = ok || a == args[i];
        if (!ok) {
            std::cerr << "unknown option " << args[i] << "\n" << kUsage;
            return false;
        }
        // Pairs keep their command-line order and repeats are not merged, so callers that loop
        // over them let the last value win. The extra ++i steps over the value: for `--limit 5`
        // the next name is looked for at index 2.
        extra.emplace_back(args[i], args[i + 1]);
        ++i;
    }
    return true;
}

// Returns 2 for a bad command line. An exception thrown once the options are read is left to the
// handler in main, which turns it into status 1.
int outboxCommand(const std::vector<std::string>& args) {
    std::string data;
    std::vector<std::pair<std::string, std::string>> extra;
    if (!toolOptions(args, data, extra, {"--limit"})) return 2;
    int limit = 20;
    // The name needs no check, since --limit is the only option toolOptions lets through here.
    // stoi throws both for text that does not begin with a number and for one beyond int.
    for (auto& [k, v] : extra) {
        try {
            limit = std::stoi(v);
        } catch (const std::exception&) {
            std::cerr << "--limit: a number expected\n";
            return 2;
        }
    }
    // Declared before the objects built on it, so it is destroyed after them; the other helper
    // commands keep the same order.
    sandbox::Database db(std::filesystem::path(data) / "sandbox.db");
    sandbox::Outbox outbox(db, false);
    auto messages = outbox.latest(limit);
    if (messages.empty()) std::cout << "the outbox is empty\n";
    for (const auto& m : messages)
        std::cout << m.createdAt << "  " << m.phone << "  " << m.kind << "  " << m.code << "  " << m.text << "\n";
    return 0;
}

int otpCommand(const std::vector<std::string>& args) {
    std::string data, account;
    std::vector<std::pair<std::string, std::string>> extra;
    if (!toolOptions(args, data, extra, {"--account"})) return 2;
    for (auto& [k, v] : extra) account = v;
    if (account.empty()) {
        std::cerr << "--account PHONE is required\n";
        return 2;
    }
    sandbox::Database db(std::filesystem::path(data) / "sandbox.db");
    sandbox::Outbox outbox(db, true);
    sandbox::Accounts accounts(db, outbox, sandbox::defaultCipherKey());
    // An empty result is reported with status 1: the command line was well formed but the
    // operation failed, unlike the status 2 above. On success this function prints nothing itself.
    auto otp = accounts.issueOtp(account);
    if (!otp) {
        std::cerr << "no activated account " << account << "\n";
        return 1;
    }
    return 0;
}

int issueOtcCommand(const std::vector<std::string>& args) {
    std::string data, holder;
    // 0 means that no --amount was given. An explicit 0 is refused below, so the two cases cannot
    // be confused.
    long long amount = 0;
    std::vector<std::pair<std::string, std::string>> extra;
    if (!toolOptions(args, data, extra, {"--amount", "--holder"})) return 2;
    for (auto& [k, v] : extra) {
        if (k == "--holder") {
            holder = v;
            continue;
        }
        try {
            std::size_t used = 0;
            amount = std::stoll(v, &used);
            // `used` catches trailing text: "500x" converts to 500 with used = 3 but a size of 4,
            // so it is refused. The upper bound is the largest signed 32-bit value. The throw
            // lands in the catch just below, which also takes the errors of stoll itself.
            if (used != v.size() || amount <= 0 || amount > 2147483647) throw std::invalid_argument(v);
        } catch (const std::exception&) {
            std::cerr << "--amount: a whole number of dong from 1 to 2147483647 expected\n";
            return 2;
        }
    }
    sandbox::Database db(std::filesystem::path(data) / "sandbox.db");
    sandbox::Outbox outbox(db, false);
    sandbox::Accounts accounts(db, outbox, sandbox::defaultCipherKey());
    sandbox::Payments payments(db, accounts);
    auto image = sandbox::issueOneTimeCodeImage(payments, data, holder, amount);
    // An empty path signals failure; the message then depends on whether a holder was named or the
    // choice was left open.
    if (image.empty()) {
        std::cerr << (holder.empty() ? "no card holder yet (run with --seed demo first)" : "no card holder " + holder)
                  << "\n";
        return 1;
    }
    std::cout << image.string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Help for the server and for each command (`farepay-sandbox otp --help`).
        const bool command = !args.empty() && (args[0] == "outbox" || args[0] == "otp" || args[0] == "issue-otc");
        // Has to run before the commands are dispatched: toolOptions would answer `otp --help`
        // with "needs a value". The index is 1 after a command word and 0 otherwise.
        if (const std::size_t at = command ? 1 : 0; args.size() > at && (args[at] == "--help" || args[at] == "-h")) {
            std::cout << kUsage;
            return 0;
        }
        // FAREPAY_VERSION is set on this file by the build (cmake/Version.cmake).
        if (!args.empty() && args[0] == "--version") {
            // The macro must expand to a string literal, because it is joined with its neighbours
            // at compile time.
            std::cout << "farepay-sandbox " FAREPAY_VERSION "\n";
            return 0;
        }
        // The command word is dropped, so a helper sees its options from index 0.
        if (!args.empty() && args[0] == "outbox") return outboxCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "otp") return otpCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "issue-otc") return issueOtcCommand({args.begin() + 1, args.end()});

        sandbox::Options options;
        std::string error;
        if (!sandbox::parseOptions(args, options, error)) {
            std::cerr << error << "\n" << kUsage;
            return 2;
        }
        // Every connection is a descriptor; idle ones cost nothing else, so allow as many as the system does.
        if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            // Raising the soft limit up to the hard one needs no privilege. The result is not
            // checked: if the call fails, the server starts with the old limit.
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        // Installed before start(), so a signal that arrives during startup is remembered and ends
        // the wait loop as soon as it is reached.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        sandbox::Server server(options);
        if (!server.start(error)) {
            std::cerr << "farepay-sandbox: " << error << "\n";
            return 1;
        }
        while (!stopRequested) pause();
        sandbox::logLine("stopping");
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "farepay-sandbox: " << e.what() << "\n";
        return 1;
    }
}
