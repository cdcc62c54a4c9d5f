// The payment soak: rides paid through the application's own screens, journal and checks (the
// headless core, as the screen tests drive it) against the real sandbox behind the fault proxy,
// with the application process killed by SIGKILL now and then and started again over the same
// data folder. A driver model pays again only when the app says the payment was not done (or
// could not reach the server). Every charge is counted in the sandbox's own database.
//
//   bench_screens_payment_soak [--rides N] [--seed S] [--report FILE]
//
// Prints one line per ride to FILE (charged, what the app concluded, the transaction shown) and
// a summary; exits 0 when no ride was charged twice, none was shown paid without a charge or with
// another ride's transaction, none said "not done" (or refused) yet charged, and nothing is left
// unknown once the server is back and the settle window has passed.
//
// The parent runs the sandbox and the proxies and plays the faults; each ride runs in a child
// process (this program with --child) that the parent talks to over pipes:
//   parent → child: "ride K KIND AMOUNT CODE PASSWORD", "resume K ...", "settle", "go", "ok"
//   child → parent: "ready", "try K N" (a payment is about to leave; waits for "go"), "wait K" (the
//   driver waits for the app, moving its virtual clock; waits for "ok": no request is held late
//   then), "saw K paid TRANSID", "done K CONCLUSION TRANSID TRIES", "unresolved N".
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/PaymentJournal.h"
#include "service/PaymentReconciler.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/QrFrames.h"
#include "tests/support/TempDir.h"
#include "toolkit/Toast.h"

extern char** environ;

using namespace std::chrono_literals;
using testsupport::Fault;

namespace {

// The client's time-out in the soak: a stall or a late request costs this much real time.
constexpr auto kTimeout = 500ms;
// How long the proxy holds a late request: past the time-out, well inside the settle window.
constexpr auto kLateBy = kTimeout + 300ms;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The child: the application and the driver.

class Driver {
  public:
    Driver(const std::filesystem::path& data, int plainPort, int oneTimePort, std::string phone, std::string password)
        : app_(data), phone_(std::move(phone)), password_(std::move(password)) {
        Endpoints e = Endpoints::forHost("127.0.0.1", plainPort, oneTimePort);
        e.taxiTls = "http://127.0.0.1:" + std::to_string(oneTimePort) + "/Mavrin/api/taxi";
        e.timeout = kTimeout;
        platform::environment().camera = std::make_shared<platform::capture::FixedCamera>(
            platform::capture::VideoDevice::over("Soak camera", frames_));
        app_.useServer(e);
    }

    bool start() {
        app_.launch();
        app_.waitForVersionCheck();
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (testsupport::signIn(app_, phone_, password_)) return true;
            app_.advance(1s);
        }
        return false;
    }

    // One ride: KIND AMOUNT CODE PASSWORD; `resume` after a kill in the middle of it.
    void ride(const std::vector<std::string>& w, bool resume) {
        const std::string id = w[1];
        const bool card = w[2] == "card";
        const std::string amount = w[3], code = w[4], holderPassword = w.size() > 5 ? w[5] : "";
        int tries = 0;
        Signal s;
        if (resume) {
            s = afterRelaunch(id);
            if (s.kind == Signal::Paid || s.kind == Signal::Unknown) return done(id, s, tries);
        }
        for (tries = 1; tries <= 8; ++tries) {
            s = payOnce(id, tries, card, amount, code, holderPassword);
            if (s.kind == Signal::Undetermined) s = waitForVerdict(id);
            if (s.kind == Signal::NotDone || s.kind == Signal::NotSent || s.kind == Signal::Nothing) continue;
            break;
        }
        done(id, s, tries);
    }

    // Waits, the window passing, until every payment the journal holds is settled.
    void settle() {
        say("wait 0");
        listen();
        PaymentJournal journal(app_.prefs());
        for (int step = 0; step < 900; ++step) {
            std::size_t open = 0;
            for (const auto& e : journal.entries()) open += e.unresolved() ? 1 : 0;
            if (open == 0) break;
            if (step % 60 == 59) openHistory();  // the driver looks at the list now and then
            tick();
        }
        std::size_t open = 0;
        for (const auto& e : journal.entries()) open += e.unresolved() ? 1 : 0;
        say("unresolved " + std::to_string(open));
    }

    std::vector<std::string> logLines() const { return app_.log->lines(); }

    static void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    static std::string listen() {
        std::string line;
        std::getline(std::cin, line);
        return line;
    }

  private:
    struct Signal {
        enum Kind { Nothing, Paid, NotDone, NotSent, Undetermined, Refused, NotWritten, Unknown };
        Kind kind = Nothing;
        std::string transid;
        std::string text;
    };
    static const char* name(Signal::Kind k) {
        switch (k) {
            case Signal::Paid: return "paid";
            case Signal::NotDone: return "notdone";
            case Signal::NotSent: return "notsent";
            case Signal::Undetermined: return "undetermined";
            case Signal::Refused: return "refused";
            case Signal::NotWritten: return "notwritten";
            case Signal::Unknown: return "unknown";
            default: return "nothing";
        }
    }

    void done(const std::string& id, const Signal& s, int tries) {
        if (s.kind == Signal::Unknown && std::getenv("SOAK_DEBUG"))
            for (const auto& l : app_.log->lines()) std::fprintf(stderr, "ride %s app: %s\n", id.c_str(), l.c_str());
        say("done " + id + " " + name(s.kind) + " " + (s.transid.empty() ? "-" : s.transid) + " " +
            std::to_string(tries));
    }

    // What the driver sees now, dismissing what has been read. Toasts stay until the clock moves.
    Signal look(const std::string& id) {
        Signal s;
        if (auto result = app_.top<ResultPaymentViewController>(); result && result->lblMGD) {
            s.kind = Signal::Paid;
            s.transid = result->lblMGD->text().substr(5);  // "PG - "
            say("saw " + id + " paid " + s.transid);
            result->btnHomeClicked(*result->view());
            app_.settle();
            return s;
        }
        if (auto alert = app_.alert()) {
            const std::string text = alert->message();
            alert->tapButton(0);
            app_.loop->runPending();
            s.text = text;
            if (text.rfind(JournaledPayment::kNotDone, 0) == 0) s.kind = Signal::NotDone;
            else if (text.rfind(JournaledPayment::kUndetermined, 0) == 0) s.kind = Signal::Undetermined;
            else if (text == JournaledPayment::kNotWritten) s.kind = Signal::NotWritten;
            else if (text == BaseViewController::kConnectionFailedMessage) s.kind = Signal::NotSent;
            else s.kind = Signal::Refused;
            return s;
        }
        if (auto toast = app_.window()->toasts().current()) {
            const std::string text = toast->text();
            if (text == lastToast_) return s;  // read already
            lastToast_ = text;
            s.text = text;
            if (text == JournaledPayment::kNotDone) s.kind = Signal::NotDone;
            else if (text.rfind(JournaledPayment::kUndetermined, 0) == 0) s.kind = Signal::Undetermined;
            else if (text == BaseViewController::kConnectionFailedMessage) s.kind = Signal::NotSent;
            else if (text == "Quét mã không thành công") s.kind = Signal::Nothing;
            else s.kind = Signal::Refused;
            return s;
        }
        lastToast_.clear();
        // No word yet, but the screen says the payment is being checked.
        if (auto scanner = app_.top<ZolentViewController>();
            scanner && scanner->lbScanHint && scanner->lbScanHint->text() == ZolentViewController::kChecking)
            s.kind = Signal::Undetermined;
        if (auto card = app_.top<PaymentViewController>(); card && card->btnNextViewPass &&
            card->btnNextViewPass->title(ui::ControlState::Normal) == PaymentViewController::kChecking)
            s.kind = Signal::Undetermined;
        return s;
    }

    // Real time, the virtual clock standing, until the app shows something (or `timeout`).
    Signal awaitSignal(const std::string& id, std::chrono::milliseconds timeout = 15s) {
        Signal s;
        app_.waitUntil([&] {
            s = look(id);
            return s.kind != Signal::Nothing;
        }, timeout);
        return s;
    }

    // Every call and request of the app answered and handled, the queue drained.
    void idle() {
        app_.waitUntil([&] {
            return app_.loop->runPending() == 0 && BackendManager::requestsInFlight() == 0 &&
                   BaseViewController::callsInFlight() == 0;
        }, 30s);
    }
    // A second of the driver's wait: the clock moves, what falls due runs and is answered.
    void tick() {
        app_.advance(1s);
        idle();
    }
    // Lets toasts fade and screens settle (a few virtual seconds).
    void calm() {
        for (int i = 0; i < 3; ++i) tick();
        lastToast_.clear();
        while (auto alert = app_.alert()) {
            alert->tapButton(0);
            app_.loop->runPending();
        }
    }

    std::shared_ptr<MainViewController> main() const {
        return std::dynamic_pointer_cast<MainViewController>(app_.root());
    }
    void toPaymentRoot() {
        calm();
        auto m = main();
        if (!m) return;
        m->setTabbarIndex(MainViewController::kPaymentTab);
        app_.settle();
        if (auto nav = app_.topScreen() ? app_.topScreen()->navigationController() : nullptr) nav->popToRootViewControllerAnimated(false);
        app_.settle();
    }
    void openHistory() {
        auto m = main();
        if (!m) return;
        m->setTabbarIndex(MainViewController::kHistoryTab);
        app_.waitForCalls(15s);
        app_.settle();
    }

    Signal payOnce(const std::string& id, int n, bool card, const std::string& amount, const std::string& code,
                   const std::string& holderPassword) {
        say("try " + id + " " + std::to_string(n));
        listen();  // "go": the proxies are set for this try
        toPaymentRoot();
        auto screen = app_.top<InputAmountViewController>();
        if (!screen) return {};
        app_.type(screen->txtAmountValue, amount);
        app_.tap(*screen, "btnNextClicked:");
        app_.settle();
        auto scanner = app_.top<ZolentViewController>();
        if (!scanner || !scanner->captureSession) return {};
        auto frame = testsupport::qrFrame(640, 480, card ? code : code + "_1", 220).toFrame();
        std::shared_ptr<PaymentViewController> cardScreen;
        if (card) {
            frames_->pushStill(frame);
            scanner->captureSession->waitUntilIdle();
            app_.waitForCalls(15s);
            cardScreen = app_.top<PaymentViewController>();
            if (!cardScreen || cardScreen->phoneNumber.empty()) {
                Signal s = look(id);
                return s.kind == Signal::Nothing ? Signal{Signal::NotSent, {}, {}} : s;
            }
            app_.tap(*cardScreen, "btnNextClicked:");
            app_.type(cardScreen->txtPassword, holderPassword);
        }
        if (card) {
            app_.tap(*cardScreen, "btnNextViewPassClicked:");
        } else {
            frames_->pushStill(frame);
            scanner->captureSession->waitUntilIdle();
            app_.loop->runPending();
        }
        app_.waitForCalls(15s);
        return awaitSignal(id);
    }

    // The app is checking: the driver waits (the clock moves) for it to say how the payment
    // ended, and looks at the history list when it says nothing.
    Signal waitForVerdict(const std::string& id) {
        say("wait " + id);
        listen();  // "ok": nothing is held late any more
        const auto limit = PaymentReconciler::kSettleWindow + PaymentReconciler::kGiveUpAfter + 30s;
        for (int round = 0; round < 4; ++round) {
            for (platform::Duration waited{}; waited < limit; waited += 1s) {
                Signal s = look(id);
                if (s.kind == Signal::Paid || s.kind == Signal::NotDone || s.kind == Signal::Refused ||
                    s.kind == Signal::NotSent)
                    return s;
                tick();
            }
            openHistory();
            idle();
            Signal s = look(id);
            if (s.kind == Signal::Paid || s.kind == Signal::NotDone) return s;
        }
        return {Signal::Unknown, {}, {}};
    }

    // After a kill: what the launch check tells, or the history list's row of a payment still
    // checked; nothing at all means the payment never left.
    Signal afterRelaunch(const std::string& id) {
        idle();
        Signal s = look(id);
        if (s.kind == Signal::Paid || s.kind == Signal::NotDone) return s;
        openHistory();
        idle();
        s = look(id);
        if (s.kind == Signal::Paid || s.kind == Signal::NotDone) return s;
        auto history = app_.top<HistoryViewController>();
        bool checked = false;
        if (history && history->tbHistory) {
            for (int row = 0; row < history->tbHistory->numberOfRowsInSection(0); ++row) {
                auto cell = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, row}));
                if (cell && cell->lbDesc &&
                    (cell->lbDesc->text() == UnresolvedPayments::kMark ||
                     cell->lbDesc->text() == UnresolvedPayments::kUndeterminedMark))
                    checked = true;
            }
        }
        if (!checked) return {Signal::Nothing, {}, {}};
        return waitForVerdict(id);
    }

    testsupport::AppHarness app_;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames_ = std::make_shared<platform::capture::MemoryFrameSource>();
    std::string phone_, password_;
    std::string lastToast_;
};

int childMain(int argc, char** argv) {
    if (argc < 7) return 2;
    Driver driver(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), argv[5], argv[6]);
    if (!driver.start()) {
        for (const auto& l : driver.logLines()) std::fprintf(stderr, "app: %s\n", l.c_str());
        Driver::say("failed login");
        return 2;
    }
    Driver::say("ready");
    for (std::string line; std::getline(std::cin, line);) {
        const auto w = words(line);
        if (w.empty()) continue;
        if (w[0] == "ride" || w[0] == "resume") driver.ride(w, w[0] == "resume");
        else if (w[0] == "settle") driver.settle();
        else if (w[0] == "quit") break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: sandbox, proxies, faults, kills, the count of charges.

struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;   // the child's standard input
    FILE* out = nullptr;  // its standard output

    bool start(const std::vector<std::string>& args) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = ::fdopen(toChild[1], "w");
        out = ::fdopen(fromChild[0], "r");
        return rc == 0;
    }
    void send(const std::string& line) {
        std::fprintf(in, "%s\n", line.c_str());
        std::fflush(in);
    }
    // A line from the child; "" when it ended.
    std::string line() {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, out)) return {};
        std::string s(buffer);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    void end() {
        if (pid <= 0) return;
        send("quit");
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Child() {
        kill();
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
};

enum class Play { None, LostAnswer, DropRequest, Refused, Stall, Late, Outage, Kill };
const char* playName(Play p) {
    switch (p) {
        case Play::LostAnswer: return "lost-answer";
        case Play::DropRequest: return "dropped-request";
        case Play::Refused: return "refused";
        case Play::Stall: return "stall";
        case Play::Late: return "late";
        case Play::Outage: return "outage";
        case Play::Kill: return "kill";
        default: return "none";
    }
}

struct Ride {
    int id = 0;
    bool card = false;
    std::int64_t amount = 0;
    std::string code;  // one-time code (without "_1") or card serial
    std::string password;
    std::int64_t firstTransid = 0, endTransid = 0;  // the sandbox's transactions made during it
    std::vector<std::string> faults;
    int kills = 0;
    int tries = 0;
    std::string concluded = "nothing", shown = "-";
    std::set<std::string> seen;  // transactions the driver was shown
    double seconds = 0;
};

std::int64_t lastTransid(const std::filesystem::path& db) {
    std::int64_t id = 0;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT COALESCE(MAX(transid), 0) FROM transactions", -1, &s, nullptr);
        if (s && sqlite3_step(s) == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return id;
}

std::vector<std::string> chargesBetween(const std::filesystem::path& db, std::int64_t from, std::int64_t to) {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT transid FROM transactions WHERE transid > ?1 AND transid <= ?2 AND status >= 1",
                           -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, from);
        sqlite3_bind_int64(s, 2, to);
        while (s && sqlite3_step(s) == SQLITE_ROW) out.push_back(std::to_string(sqlite3_column_int64(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return out;
}

class Soak {
  public:
    Soak(int rides, unsigned seed, std::string report, std::string self)
        : rides_(rides), rng_(seed), report_(std::move(report)), self_(std::move(self)) {}

    int run() {
        std::string error;
        server_ = testsupport::startSandbox(data_.path() / "sandbox", error);
        if (!server_) {
            std::fprintf(stderr, "soak: the sandbox did not start: %s\n", error.c_str());
            return 2;
        }
        db_ = data_.path() / "sandbox" / "sandbox.db";
        plain_ = std::make_unique<testsupport::MisbehavingServer>(Fault::None, server_->httpPort());
        oneTime_ = std::make_unique<testsupport::MisbehavingServer>(Fault::None, server_->tlsPort(), true);
        plain_->setLateBy(kLateBy);
        oneTime_->setLateBy(kLateBy);
        appData_ = data_.path() / "app";
        std::filesystem::create_directories(appData_);
        const auto started = std::chrono::steady_clock::now();
        if (!spawn()) return 2;

        plan();
        for (auto& r : rides_list_) {
            r.firstTransid = lastTransid(db_);
            const auto rideStart = std::chrono::steady_clock::now();
            if (!drive(r, false)) return 2;
            quiet();
            r.endTransid = lastTransid(db_);
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rideStart).count();
        }
        // The server back and every window passed: nothing may be left unknown.
        child_->send("settle");
        std::size_t unresolved = 0;
        for (std::string l; !(l = child_->line()).empty();) {
            auto w = words(l);
            if (w[0] == "wait") child_->send("ok");
            if (w[0] == "unresolved") {
                unresolved = std::stoul(w[1]);
                break;
            }
        }
        child_->end();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return summarize(unresolved, seconds);
    }

  private:
    bool spawn() {
        child_ = std::make_unique<Child>();
        if (!child_->start({self_, "--child", appData_.string(), std::to_string(plain_->port()),
                            std::to_string(oneTime_->port()), sandbox::demo::DriverPhone, sandbox::demo::DriverPassword}))
            return false;
        // The login's own complaints come first when it fails; "ready" when it is done.
        std::string said;
        for (std::string l; !(l = child_->line()).empty();) {
            if (l == "ready") return true;
            said += l + "\n";
            if (l == "failed login") break;
        }
        std::fprintf(stderr, "soak: the app did not start:\n%s", said.c_str());
        return false;
    }

    void plan() {
        const std::int64_t shared[] = {50000, 85000, 150000};
        for (int i = 0; i < rides_; ++i) {
            Ride r;
            r.id = i + 1;
            r.card = rng_() % 2 == 0;
            r.amount = i % 2 == 0 ? shared[rng_() % 3] : 20000 + 1000 * i;  // half shared, half distinct
            const auto& holder = sandbox::demo::CardHolders[rng_() % std::size(sandbox::demo::CardHolders)];
            if (r.card) {
                r.code = holder.serial;
                r.password = holder.password;
            } else {
                r.code = server_->payments().issueOneTimeCode(holder.accountName, 0, "")->code;
                r.password = "-";
            }
            rides_list_.push_back(std::move(r));
        }
    }

    Play pick() {
        if (only_ >= 0) return static_cast<Play>(only_);
        const unsigned x = rng_() % 100;
        if (x < 45) return Play::None;
        if (x < 55) return Play::LostAnswer;
        if (x < 62) return Play::DropRequest;
        if (x < 68) return Play::Refused;
        if (x < 74) return Play::Stall;
        if (x < 82) return Play::Late;
        if (x < 94) return Play::Outage;
        return Play::Kill;
    }

    static std::string payPath(const Ride& r) { return r.card ? "/payment" : "/paymentqrontime"; }
    testsupport::MisbehavingServer& payProxy(const Ride& r) { return r.card ? *plain_ : *oneTime_; }

    // The faults of a try; "/history" fails a fifth of the time throughout.
    void set(const Ride& r, Play p) {
        plain_->setFault(Fault::None);
        oneTime_->setFault(Fault::None);
        plain_->alsoFault(Fault::Error500Json, "/history", 0.2);
        auto& proxy = payProxy(r);
        switch (p) {
            case Play::LostAnswer: proxy.alsoFault(Fault::DropReply, payPath(r)); break;
            case Play::DropRequest: proxy.alsoFault(Fault::DropRequest, payPath(r)); break;
            case Play::Refused: proxy.setFault(Fault::Refuse); break;
            case Play::Stall: proxy.alsoFault(Fault::Stall, payPath(r)); break;
            case Play::Late: proxy.alsoFault(Fault::DeliverLate, payPath(r)); break;
            case Play::Outage: proxy.alsoFault(Fault::DropReply, payPath(r)); break;
            case Play::Kill: break;  // chosen in kill()
            default: break;
        }
    }
    void quiet() {
        for (int i = 0; i < 500 && (plain_->held() > 0 || oneTime_->held() > 0); ++i) std::this_thread::sleep_for(10ms);
        plain_->setFault(Fault::None);
        oneTime_->setFault(Fault::None);
        plain_->alsoFault(Fault::Error500Json, "/history", 0.2);
    }

    // The payment request is on its way (and, for a held answer, charged): SIGKILL, and a new
    // process over the same folder.
    bool killDuring(Ride& r) {
        auto& proxy = payProxy(r);
        const unsigned how = rng_() % 3;
        const std::size_t before = proxy.count(payPath(r));
        const std::int64_t charged = lastTransid(db_);
        proxy.alsoFault(how == 0 ? Fault::HoldReply : how == 1 ? Fault::Stall : Fault::DeliverLate, payPath(r));
        child_->send("go");
        for (int i = 0; i < 300 && proxy.count(payPath(r)) == before; ++i) std::this_thread::sleep_for(5ms);
        if (how == 0)
            for (int i = 0; i < 200 && lastTransid(db_) == charged; ++i) std::this_thread::sleep_for(5ms);
        child_->kill();
        ++r.kills;
        r.faults.push_back(std::string("kill-") + (how == 0 ? "held" : how == 1 ? "stall" : "late"));
        quiet();
        if (!spawn()) return false;
        return drive(r, true);
    }

    // Runs the ride in the child until it is done; false when the child fails.
    bool drive(Ride& r, bool resume) {
        std::ostringstream cmd;
        cmd << (resume ? "resume " : "ride ") << r.id << " " << (r.card ? "card" : "onetime") << " " << r.amount << " "
            << r.code << " " << r.password;
        child_->send(cmd.str());
        for (;;) {
            const std::string l = child_->line();
            if (l.empty()) {
                std::fprintf(stderr, "soak: the app ended during ride %d\n", r.id);
                return false;
            }
            const auto w = words(l);
            if (w[0] == "try") {
                const Play p = pick();
                set(r, p);
                if (p == Play::Kill) return killDuring(r);
                r.faults.push_back(playName(p));
                if (p == Play::Outage) {
                    // The answer is lost, then the server cannot be reached for a while.
                    auto& proxy = payProxy(r);
                    const std::size_t before = proxy.count(payPath(r));
                    child_->send("go");
                    for (int i = 0; i < 300 && proxy.count(payPath(r)) == before; ++i) std::this_thread::sleep_for(5ms);
                    std::this_thread::sleep_for(30ms);
                    // Every request from now on is taken and dropped, on both bases.
                    plain_->alsoFault(Fault::DropRequest, "");
                    oneTime_->alsoFault(Fault::DropRequest, "");
                    outage_ = true;
                } else {
                    child_->send("go");
                }
            } else if (w[0] == "wait") {
                if (outage_) {
                    // Down for a stretch of the driver's wait, then back.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng_() % 400));
                    outage_ = false;
                }
                quiet();
                child_->send("ok");
            } else if (w[0] == "saw") {
                r.seen.insert(w[3]);
            } else if (w[0] == "done") {
                if (outage_) outage_ = false;
                r.concluded = w[2];
                r.shown = w[3];
                r.tries += std::stoi(w[4]);
                return true;
            }
        }
    }

    int summarize(std::size_t unresolved, double seconds) {
        std::ofstream out(report_);
        out << "ride\tkind\tamount\ttries\tkills\tfaults\tcharged\tconcluded\tshown\tverdict\tseconds\n";
        int charged0 = 0, charged1 = 0, charged2 = 0, paidWithout = 0, othersTransaction = 0, notDoneCharged = 0,
            unknown = 0, kills = 0, tries = 0;
        std::map<std::string, int> concluded;
        for (const auto& r : rides_list_) {
            const auto charges = chargesBetween(db_, r.firstTransid, r.endTransid);
            const std::set<std::string> mine(charges.begin(), charges.end());
            std::string verdict = "ok";
            if (charges.size() >= 2) verdict = "charged-twice";
            for (const auto& s : r.seen) {
                if (mine.empty()) verdict = "shown-paid-without-charge";
                else if (!mine.count(s)) verdict = "another-rides-transaction";
            }
            if (r.concluded != "paid" && !charges.empty()) verdict = "not-paid-but-charged";
            // Unknown is what the app honestly told the driver (a charge or not): it does not hide a
            // wrong verdict, and the ride settles later (counted in `unresolved`).
            if (r.concluded == "unknown" && (verdict == "ok" || verdict == "not-paid-but-charged")) verdict = "unknown";
            (charges.empty() ? charged0 : charges.size() == 1 ? charged1 : charged2)++;
            if (verdict == "shown-paid-without-charge") ++paidWithout;
            if (verdict == "another-rides-transaction") ++othersTransaction;
            if (verdict == "not-paid-but-charged") ++notDoneCharged;
            if (verdict == "unknown") ++unknown;
            kills += r.kills;
            tries += r.tries;
            ++concluded[r.concluded];
            std::string faults;
            for (const auto& f : r.faults) faults += (faults.empty() ? "" : ",") + f;
            out << r.id << '\t' << (r.card ? "card" : "onetime") << '\t' << r.amount << '\t' << r.tries << '\t'
                << r.kills << '\t' << (faults.empty() ? "-" : faults) << '\t' << charges.size() << '\t' << r.concluded
                << '\t' << r.shown << '\t' << verdict << '\t' << r.seconds << '\n';
        }
        std::printf("rides %zu, tries %d, kills %d, %.1f s\n", rides_list_.size(), tries, kills, seconds);
        std::printf("charged 0 / 1 / 2+: %d / %d / %d\n", charged0, charged1, charged2);
        std::printf("concluded:");
        for (const auto& [k, n] : concluded) std::printf(" %s %d", k.c_str(), n);
        std::printf("\n");
        std::printf("shown paid without a charge: %d; another ride's transaction: %d; not paid but charged: %d\n",
                    paidWithout, othersTransaction, notDoneCharged);
        std::printf("unknown at the ride's end: %d; unresolved once the server is back and the window has passed: %zu\n",
                    unknown, unresolved);
        std::printf("per ride: %s\n", report_.c_str());
        // Rides still unknown at their end are reported, not failed: how many there are depends on
        // where the faults and the kills fall in each settle window, so on the machine's speed.
        const bool pass = charged2 == 0 && paidWithout == 0 && othersTransaction == 0 && notDoneCharged == 0 &&
                          unresolved == 0;
        std::printf("%s\n", pass ? "PASS" : "FAIL");
        return pass ? 0 : 1;
    }

    const int rides_;
    std::mt19937 rng_;
    std::string report_, self_;
    testsupport::TempDir data_{"farepay-soak"};
    std::unique_ptr<sandbox::Server> server_;
    std::unique_ptr<testsupport::MisbehavingServer> plain_, oneTime_;
    std::filesystem::path db_, appData_;
    std::unique_ptr<Child> child_;
    std::vector<Ride> rides_list_;
    bool outage_ = false;

  public:
    int only_ = -1;  // --only: every try plays this fault
};

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "--child") return childMain(argc, argv);
    int rides = 1000;
    unsigned seed = 22;
    std::string report = "payment_soak.tsv";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rides") rides = std::stoi(argv[i + 1]);
        else if (a == "--seed") seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else if (a == "--report") report = argv[i + 1];
    }
    Soak soak(rides, seed, report, std::filesystem::canonical("/proc/self/exe").string());
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--only") soak.only_ = std::stoi(argv[i + 1]);
    return soak.run();
}
