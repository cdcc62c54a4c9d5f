// Crash safety of the settings store: a writer process is killed (SIGKILL) at a random moment
// while it writes, round after round, and the store is reopened each time. It must always open,
// every value in it must be one that was written whole with its type, and no write the writer
// had finished may be lost.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "service/SettingsStore.h"

namespace {

using Value = SettingsStore::Value;
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 32;
constexpr int kRounds = 200;

// The seed of the kill moments: FAREPAY_TEST_SEED replays a run, else a fresh one (printed).
std::uint64_t seedOfRun() {
    if (const char* given = std::getenv("FAREPAY_TEST_SEED")) return std::strtoull(given, nullptr, 10);
    return (static_cast<std::uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

std::string keyOf(int k) { return "crash." + std::to_string(k); }

// Write number `seq` goes to key seq % kKeys; its type turns with every pass over the keys, so
// a key changes type too. Every value names its own write, so a torn or mixed value shows.
enum class Kind { Text, Integer, Real, Bool };
Kind kindOf(std::uint64_t seq) { return static_cast<Kind>((seq / kKeys + seq % kKeys) % 4); }

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// "seq:" then a pattern drawn from seq, 1 to 4000 bytes long: a text that spans pages.
std::string textOf(std::uint64_t seq) {
    std::string s = std::to_string(seq) + ":";
    const std::size_t length = 1 + mix(seq) % 4000;
    for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char>('a' + (mix(seq + i) % 26)));
    return s;
}
// seq in the high bits, a check of it in the low 20.
std::int64_t integerOf(std::uint64_t seq) { return static_cast<std::int64_t>((seq << 20) | (mix(seq) & 0xFFFFF)); }
double realOf(std::uint64_t seq) { return static_cast<double>(seq) + 0.25; }
Value valueOf(std::uint64_t seq) {
    switch (kindOf(seq)) {
        case Kind::Text: return textOf(seq);
        case Kind::Integer: return integerOf(seq);
        case Kind::Real: return realOf(seq);
        case Kind::Bool: return (seq / kKeys) % 2 == 0;
    }
    return false;
}

// The write a stored value came from, when the value tells (a boolean does not); fails the
// test when the value is not one that some write of that key stored whole.
std::optional<std::uint64_t> writeOf(int key, const Value& value) {
    std::optional<std::uint64_t> seq;
    if (const auto* text = std::get_if<std::string>(&value)) {
        const auto colon = text->find(':');
        EXPECT_NE(colon, std::string::npos) << "torn text under " << keyOf(key);
        if (colon == std::string::npos) return std::nullopt;
        seq = std::stoull(text->substr(0, colon));
        EXPECT_EQ(*text, textOf(*seq)) << "torn text under " << keyOf(key);
        EXPECT_EQ(kindOf(*seq), Kind::Text);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        seq = static_cast<std::uint64_t>(*integer) >> 20;
        EXPECT_EQ(*integer, integerOf(*seq)) << "torn number under " << keyOf(key);
        EXPECT_EQ(kindOf(*seq), Kind::Integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        seq = static_cast<std::uint64_t>(*real);
        EXPECT_EQ(*real, realOf(*seq)) << "torn number under " << keyOf(key);
        EXPECT_EQ(kindOf(*seq), Kind::Real);
    } else {
        return std::nullopt;
    }
    EXPECT_EQ(static_cast<int>(*seq % kKeys), key) << "value of another key under " << keyOf(key);
    return seq;
}

// The writer: opens the store and writes from `first` on, reporting each finished write's
// number through the pipe, until it is killed.
[[noreturn]] void writer(const std::filesystem::path& file, std::uint64_t first, int progress) {
    SettingsStore store(file);
    for (std::uint64_t seq = first;; ++seq) {
        store.setObject(valueOf(seq), keyOf(static_cast<int>(seq % kKeys)));
        if (::write(progress, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) ::_exit(3);
    }
}

// Reads finished-write numbers until `count` have come or the deadline passes.
std::optional<std::uint64_t> awaitWrites(int fd, int count, Clock::time_point deadline) {
    std::optional<std::uint64_t> last;
    for (int seen = 0; seen < count;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint64_t seq = 0;
        if (::read(fd, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) return std::nullopt;
        last = seq;
        ++seen;
    }
    return last;
}

TEST(SettingsCrash, WriterKilledMidWriteLeavesWholeTypedValues) {
    // Tmpfs when there is one: a process kill (not a power cut) is what is tested, and the
    // rounds need not wait for the disk.
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder{(std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path()) /
             ("farepay-settings-crash-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()))};
    std::filesystem::create_directories(folder.path);
    const auto file = folder.path / "settings.sqlite";
    const std::uint64_t seed = seedOfRun();
    std::printf("settings crash loop: seed %llu (FAREPAY_TEST_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("FAREPAY_TEST_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::array<std::optional<std::uint64_t>, kKeys> lastFinished{};  // per key, over all rounds

    const auto start = Clock::now();
    int rounds = 0;
    long valuesChecked = 0;
    std::uint64_t next = 1;
    for (; rounds < kRounds; ++rounds) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writer(file, next, fds[1]);
        }
        ::close(fds[1]);
        // Kill after a random number of finished writes, then a random moment into the next.
        const int writes = 1 + static_cast<int>(random() % 40);
        const auto finished = awaitWrites(fds[0], writes, Clock::now() + std::chrono::seconds(10));
        const auto spinUntil = Clock::now() + std::chrono::microseconds(random() % 400);
        while (Clock::now() < spinUntil) {
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Writes the pipe still holds finished before the kill too.
        std::optional<std::uint64_t> drained = finished;
        for (;;) {
            std::uint64_t seq = 0;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || ::read(fds[0], &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) break;
            drained = seq;
        }
        ::close(fds[0]);
        ASSERT_TRUE(finished.has_value()) << "the writer reported no write in round " << rounds;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself";
        for (std::uint64_t seq = next; seq <= *drained; ++seq) lastFinished[seq % kKeys] = seq;
        // The writer may have finished one more write without reporting it.
        next = *drained + 2;

        SettingsStore store(file);
        for (int key = 0; key < kKeys; ++key) {
            const auto value = store.objectForKey(keyOf(key));
            if (!value) {
                EXPECT_FALSE(lastFinished[key].has_value()) << "finished write lost under " << keyOf(key);
                continue;
            }
            ++valuesChecked;
            const auto seq = writeOf(key, *value);
            if (!seq) {
                EXPECT_TRUE(std::holds_alternative<bool>(*value));
            } else if (lastFinished[key]) {
                EXPECT_GE(*seq, *lastFinished[key]) << "finished write lost under " << keyOf(key);
            }
        }
        if (HasFailure()) break;
    }
    // The store is a file, not the in-memory stand-in for one that cannot be opened.
    SettingsStore(file).setString("kept", "crash.probe");
    EXPECT_EQ(SettingsStore(file).stringForKey("crash.probe"), "kept");

    std::printf("settings crash loop: %d rounds, %ld values checked in %lld ms\n", rounds, valuesChecked,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    RecordProperty("rounds", rounds);
    RecordProperty("values_checked", static_cast<int>(valuesChecked));
}

}  // namespace
