// Many large "/history" answers at once: the sandbox (its own process, as a person starts it)
// holds a driver with 30,000 transactions, and 40 clients ask for all of them together, reading
// as fast as they can or slowly; meanwhile a normal client asks "/version" every 10 ms. Reports
// the sandbox's peak and remaining resident memory, its CPU time, the readers' times and the
// normal client's latency (median, p90, p99, max), for each way of reading.
//
//   bench_server_history_load [--readers N] [--rows N] [--sandbox PATH]
//
// PATH defaults to the farepay-sandbox of this build; another build's binary (an older one)
// is measured on the same data the same way.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ServerBench.h"
#include "platform/Text.h"
#include "server/Seed.h"
#include "service/crypto/Crypto.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

extern char** environ;

namespace {

using server_bench::dayBefore;
using server_bench::transDate;

// Measured on the steady clock, so a change of the system time during a run cannot bend a latency.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long statusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// User and system CPU seconds of a process.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // split into fields starts only after the last closing one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    // Starts two characters past the parenthesis, at the state letter, which becomes fields[0].
    // The index runs one step past the end so that the last field is pushed too.
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    if (fields.size() < 13) return 0;
    // With the state as fields[0], user time is fields[11] and system time fields[12], both in
    // clock ticks. At 100 ticks a second, 250 + 50 ticks give 3.0 seconds.
    return static_cast<double>(std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Owns one sandbox process for the life of the object: the constructor returns once the ports file
// appears or the wait runs out, and the destructor stops and reaps the process. A failed start
// does not throw; it shows as port() being 0.
class Sandbox {
public:
    Sandbox(const std::string& binary, const fs::path& dir, bool seed) {
        const fs::path ports = dir / "ports";
        // The directory is used by several sandboxes in turn. A ports file left by the one before
        // would end the wait below at once and give a port nobody listens on.
        fs::remove(ports);
        std::vector<std::string> args = {binary,         "--data",       (dir / "data").string(),
                                         "--cert",       (dir / "certs/server.crt").string(),
                                         "--key",        (dir / "certs/server.key").string(),
                                         "--http-port",  "0",
                                         "--tls-port",   "0",
                                         "--ports-file", ports.string(),
                                         "--quiet"};
        if (seed) {
            args.push_back("--seed");
            args.push_back("demo");
        }
        // These pointers lead into the strings of args, so args must not change from here until
        // the spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns its error instead of setting errno. With pid_ at -1 the destructor
        // has nothing to stop.
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Waits at most 20 seconds for the ports file. If it never comes, the file cannot be read
        // below and port_ stays 0.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until && !fs::exists(ports)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(ports);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("http=", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    }
    ~Sandbox() {
        if (pid_ <= 0) return;
        // Again until it ends: a signal that comes just before the sandbox starts waiting for one
        // is missed.
        int status = 0;
        // waitpid gives 0 while the process still runs, so each round sends another SIGTERM and
        // waits 100 ms, for about 10 seconds in all. The call that sees the process end also reaps
        // it.
        for (int n = 0; n < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++n) {
            kill(pid_, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // After a normal end the child is already reaped, so this call returns -1 and the kill is
        // skipped. Only a process that outlasted every SIGTERM gets here with 0; the blocking wait
        // then leaves no zombie.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// `rows` rides of the demo driver over the 30 days before today, written straight into the
// file (the sandbox is stopped), in the columns every version of the schema has. The driver's
// rides in all, or 0.
int addRides(const fs::path& db, int rows) {
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return 0;
    // One transaction around all the inserts, so SQLite syncs to disk once at the commit rather
    // than after each row.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO transactions(amount, status, statusname, transdate, trans_day, desc, username, "
                       "saleaccount, mscode, kind) VALUES(?, ?, ?, ?, ?, 'Thanh toan cuoc xe', ?, ?, 'MS000001', 'bench')",
                       -1, &s, nullptr);
    const std::time_t now = std::time(nullptr);
    for (int n = 0; n < rows; ++n) {
        // Spreads the rides over days and seconds: n = 0 lies exactly one day back, n = 29 lies 30
        // days and 29 seconds back, and n = 3599 lies 30 days and 59:59 back, which can fall on
        // the 31st day before today.
        const std::time_t when = now - 86400 * (1 + n % 30) - n % 3600;
        std::tm tm{};
        localtime_r(&when, &tm);
        char at[32];
        std::strftime(at, sizeof at, "%Y-%m-%d %H:%M:%S", &tm);
        // One ride in nine fails: n = 0, 9, 18 and so on.
        const bool paid = n % 9 != 0;
        sqlite3_bind_int64(s, 1, 10000 + n);
        sqlite3_bind_int(s, 2, paid ? 1 : 0);
        // SQLITE_TRANSIENT makes SQLite take its own copy. The date below needs it, as its
        // temporary string is gone before the step runs.
        sqlite3_bind_text(s, 3, paid ? "Thành công" : "Thất bại", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, at, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, std::string(at, 10).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, sandbox::demo::CardHolders[n % 3].accountName, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 7, sandbox::demo::DriverPhone, -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    int all = 0;
    // Counting only after a successful commit means a failed one returns 0. Rows whose insert
    // failed are missing from the count, which is how the caller notices them.
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM transactions WHERE saleaccount = ?", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, sandbox::demo::DriverPhone, -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) all = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return all;
}

// One reader: the request on a connection of its own, the answer read in 16 KB reads, each
// followed by `pause` (a slow reader). The answer's body, when `keep`.
struct ReadResult {
    // True only when the body arrived to its end by its own framing; a timeout, an error or an
    // early close leaves it false.
    bool complete = false;
    // Everything received, with the headers and any chunk framing.
    std::size_t bytes = 0;
    // From before the connect to the end of reading; stays 0 when connecting or sending failed.
    double ms = 0;
    std::string answer;
};

ReadResult readHistory(int port, const std::string& request, std::chrono::microseconds pause, bool keep) {
    ReadResult r;
    const auto start = Clock::now();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit holds for each recv, not the whole answer: a slow answer may take longer than 30
    // seconds, but a silent one ends as incomplete.
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The request must go out in a single send, or the reader counts as failed. MSG_NOSIGNAL turns
    // a closed connection into an error return instead of a SIGPIPE that would end the bench.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        if (fd >= 0) ::close(fd);
        return r;
    }
    std::string head, tail;
    std::size_t length = 0, bodyRead = 0;
    bool chunked = false, headDone = false;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        r.bytes += static_cast<std::size_t>(n);
        std::string_view got(buffer, static_cast<std::size_t>(n));
        // The headers may be spread over several reads, so they are gathered until the blank line.
        // What follows it in the same read is already body.
        if (!headDone) {
            head.append(got);
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            headDone = true;
            chunked = head.find("Transfer-Encoding: chunked") != std::string::npos;
            if (auto at = head.find("Content-Length: "); at != std::string::npos)
                length = static_cast<std::size_t>(std::atoll(head.c_str() + at + 16));
            // A view into head, which is not changed again, so it stays valid for the uses below.
            got = std::string_view(head).substr(end + 4);
            // The headers are kept with the body because recordsIn needs them to tell the framing.
            if (keep) r.answer = head.substr(0, end + 4);
        }
        bodyRead += got.size();
        if (keep) r.answer.append(got);
        // Keeps the last five bytes of the body across reads, since the closing chunk can be split
        // between two of them. With 5 bytes held and 3 new ones, max(8, 5) - 5 = 3 are dropped
        // from the front; with 4 in all, none are.
        tail = (tail + std::string(got)).substr(std::max<std::size_t>(tail.size() + got.size(), 5) - 5);
        // The end is found from the framing because the request does not ask for the connection to
        // be closed; waiting for the close could run into the timeout.
        if ((chunked && tail == "0\r\n\r\n") || (!chunked && bodyRead >= length)) {
            r.complete = true;
            break;
        }
        // At 16 KB a read, the slow scenario's 8 ms pause holds a reader to about 2 MB a second at
        // most.
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    ::close(fd);
    r.ms = msSince(start);
    return r;
}

// The records in a kept answer (either framing).
std::size_t recordsIn(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    std::string body = answer.substr(end + 4);
    if (answer.substr(0, end).find("Transfer-Encoding: chunked") != std::string::npos) {
        std::string plain;
        // Each chunk is a hexadecimal size, a line break, the data and another line break. For
        // "1a" the size is 26, so 26 bytes are taken and the position moves past them and both
        // breaks. Size 0 ends the body.
        for (std::size_t at = 0; at < body.size();) {
            const auto line = body.find("\r\n", at);
            const std::size_t size = std::strtoul(body.c_str() + at, nullptr, 16);
            if (line == std::string::npos || size == 0) break;
            plain.append(body, line + 2, size);
            at = line + 2 + size + 2;
        }
        body = std::move(plain);
    }
    // Parsing without exceptions: a broken body gives a value that is not an object, and so 0
    // records.
    const auto envelope = json::parse(body, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("DataInfo")) return 0;
    // DataInfo is a string that holds JSON text itself, hence the second parse.
    const auto list = json::parse(envelope["DataInfo"].get<std::string>(), nullptr, false);
    return list.is_array() ? list.size() : 0;
}

double at(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

struct Scenario {
    const char* name;
    std::chrono::microseconds pause;
};

// Measures one way of reading against a newly started sandbox. VmHWM is the peak since a process
// began, so sharing one process would carry the first scenario's peak into the second.
bool run(const std::string& binary, const fs::path& dir, const Scenario& scenario, int readers, int rows) {
    Sandbox sandbox(binary, dir, false);
    if (sandbox.port() <= 0) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return false;
    }
    // One kept-alive connection serves the login and the version requests, so the latencies are
    // not mainly those of connecting.
    httplib::Client normal("127.0.0.1", sandbox.port());
    normal.set_keep_alive(true);
    normal.set_read_timeout(30, 0);
    auto login = normal.Post("/Mavrin/api/driver/login",
                             json{{"AccountName", sandbox::demo::DriverPhone},
                                  {"Password", platform::asciiLower(crypto::md5Hex(sandbox::demo::DriverPassword))},
                                  {"TransDate", transDate()}}
                                 .dump(),
                             "application/json");
    if (!login) return false;
    const std::string mscode = json::parse(login->body).value("mscode", "");
    // Asks from 31 days back, not 30, because the oldest added rides can fall on that day; the
    // record count is later compared with all the driver's rides.
    const std::string payload = json{{"mscode", mscode}, {"SaleAccount", sandbox::demo::DriverPhone}, {"Username", ""},
                                     {"FromDate", dayBefore(31)}, {"ToDate", dayBefore(0)},
                                     {"Transid", "-1"}}
                                    .dump();
    const std::string request = "POST /Mavrin/api/driver/history HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(payload.size()) + "\r\n\r\n" + payload;
    // The same client's latency with nothing else asked, for a second: what the machine itself adds.
    std::vector<double> idleMs;
    for (const auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
        const auto t = Clock::now();
        if (auto r = normal.Get("/Mavrin/api/general/version"); r && r->status == 200) idleMs.push_back(msSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken after the login and the idle second, so startup work is in neither the starting memory
    // nor the CPU difference.
    const long rssBefore = statusKb(sandbox.pid(), "VmRSS");
    const double cpuBefore = cpuSeconds(sandbox.pid());

    std::atomic<bool> readersDone{false};
    std::vector<double> versionMs;
    double slowestAt = 0;  // when the slowest "/version" was asked, from the readers' start
    long versionErrors = 0;
    const auto start = Clock::now();
    // From here until the join only this thread touches the client and the three version
    // variables, so they need no lock; they are read only after prober.join().
    std::thread prober([&] {
        while (!readersDone) {
            const auto t = Clock::now();
            auto r = normal.Get("/Mavrin/api/general/version");
            if (versionMs.empty() || msSince(t) > *std::max_element(versionMs.begin(), versionMs.end()))
                slowestAt = std::chrono::duration<double, std::milli>(t - start).count();
            versionMs.push_back(msSince(t));
            if (!r || r->status != 200) ++versionErrors;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Sized before the threads start, so each writes its own element and nothing is moved. Only
    // reader 0 keeps its answer, which saves the bench holding every body in memory.
    std::vector<ReadResult> results(static_cast<std::size_t>(readers));
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] = readHistory(sandbox.port(), request, scenario.pause, i == 0);
        });
    for (auto& t : threads) t.join();
    const double allMs = msSince(start);
    // Set only after all readers are joined, so the version requests cover the whole load.
    readersDone = true;
    prober.join();
    // Read before the two-second rest, so the CPU time covers the load alone, including the
    // version requests made during it.
    const double cpu = cpuSeconds(sandbox.pid()) - cpuBefore;
    const long peak = statusKb(sandbox.pid(), "VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // whatever the sandbox frees once done
    const long rssAfter = statusKb(sandbox.pid(), "VmRSS");

    int complete = 0;
    std::vector<double> readerMs;
    std::size_t bytes = 0;
    for (const auto& r : results) {
        complete += r.complete ? 1 : 0;
        readerMs.push_back(r.ms);
        bytes = std::max(bytes, r.bytes);
    }
    const std::size_t records = recordsIn(results[0].answer);
    std::printf("%-6s %2d readers × %5.1f MB: peak RSS %6.1f MB (before %5.1f, 2 s after %6.1f) · CPU %5.2f s · "
                "readers done %2d/%d, slowest %6.0f ms, all %6.0f ms · /version n=%zu p50 %5.2f p90 %5.2f p99 %6.2f max %6.2f ms"
                " at %.0f ms (%ld errors; alone: p50 %4.2f p90 %4.2f p99 %5.2f max %5.2f) · records %zu/%d\n",
                scenario.name, readers, static_cast<double>(bytes) / 1e6, static_cast<double>(peak) / 1024,
                static_cast<double>(rssBefore) / 1024, static_cast<double>(rssAfter) / 1024, cpu, complete, readers,
                at(readerMs, 1.0), allMs, versionMs.size(), at(versionMs, 0.5), at(versionMs, 0.9), at(versionMs, 0.99),
                at(versionMs, 1.0), slowestAt, versionErrors, at(idleMs, 0.5), at(idleMs, 0.9), at(idleMs, 0.99), at(idleMs, 1.0),
                records, rows);
    // Slow times or high memory do not fail a run; only an incomplete answer, a wrong record count
    // in the first reader's answer or a failed version request does.
    return complete == readers && records == static_cast<std::size_t>(rows) && versionErrors == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int readers = 40, rows = 30000;
    std::string binary = std::string(FAREPAY_BINARY_DIR) + "/server/farepay-sandbox";
    // Options come in pairs. An unknown name is passed over with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--readers") readers = std::atoi(argv[i + 1]);
        else if (a == "--rows") rows = std::atoi(argv[i + 1]);
        else if (a == "--sandbox") binary = argv[i + 1];
    }
    // atoi gives 0 for text that is not a number, so such a value ends here too.
    if (readers < 1 || rows < 1 || !fs::exists(binary)) {
        std::fprintf(stderr, "usage: %s [--readers N] [--rows N] [--sandbox PATH]\n", argv[0]);
        return 2;
    }
    std::random_device rd;
    // A random name keeps two benches running at once out of each other's data.
    const fs::path dir = fs::temp_directory_path() / ("farepay-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string certs = (dir / "certs").string();
    if (std::system((std::string(FAREPAY_SOURCE_DIR) + "/scripts/make-certs.sh '" + certs + "' >/dev/null").c_str()) != 0)
        return 1;
    { Sandbox seeding(binary, dir, true); }  // the demo accounts, then stopped
    // The seeding sandbox has ended with its block above, so nothing else has the database open
    // while the rides are written.
    const int listed = addRides(dir / "data" / "sandbox.db", rows);  // with the seed's own
    if (listed < rows) {
        std::fprintf(stderr, "cannot add the rides\n");
        return 1;
    }
    std::printf("sandbox %s, %d rides of one driver\n", binary.c_str(), listed);
    bool ok = true;
    // run comes before && so that the slow scenario is still measured when the fast one has
    // failed.
    for (const Scenario& s : {Scenario{"fast", std::chrono::microseconds(0)}, Scenario{"slow", std::chrono::microseconds(8000)}})
        ok = run(binary, dir, s, readers, listed) && ok;
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing and hiding the result.
    fs::remove_all(dir, ec);
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
