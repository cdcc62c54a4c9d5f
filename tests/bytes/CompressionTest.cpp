// zlib and gzip through zlib: round trips, what other tools read and write, damaged streams,
// decompression bombs, and CRC-32.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/bytes/Compression.h"
#include "platform/bytes/Crc32.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::bytes;
using Code = EncodingError::Code;

constexpr std::size_t kMiB = 1024 * 1024;

std::string sample() {
    // The text is the same on each run and repeats enough to compress well. Because 7919 and 1000
    // share no factor, the numbers (0, 919, 838, ...) go through all 1000 values before they
    // repeat, so the lines are not simply copies of their neighbours.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Chuyến " + std::to_string(i * 7919 % 1000) + " · 150.000 VNĐ\n";
    return text;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes unchanged on every platform. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before a shell command opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take raw bytes, where formatted reading would skip white space. A
    // file that cannot be opened gives an empty string, which then fails the caller's comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; false when it could not run or exited non-zero.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(Compression, RoundTripsAtEveryLevelInBothContainers) {
    const std::string bytes = sample();
    for (auto container : {Container::Zlib, Container::Gzip}) {
        // -1 asks zlib for its default level, 0 stores without compressing, and 9 is the
        // strongest.
        for (int level : {-1, 0, 1, 6, 9}) {
            auto packed = compress(bytes, container, level);
            ASSERT_TRUE(packed) << level;
            // Level 0 only wraps the bytes, so its output is slightly larger than the input and
            // has no ratio to meet.
            if (level != 0) {
                EXPECT_LT(packed.value().size(), bytes.size() / 4);
            }
            auto back = decompress(packed.value(), container, bytes.size());
            ASSERT_TRUE(back) << level << ": " << back.error().localizedDescription;
            EXPECT_EQ(back.value(), bytes);
        }
        // Empty input still produces a header and a trailer, so there is a real stream to read
        // back, and a limit of 0 is enough for its output.
        auto empty = compress("", container);
        ASSERT_TRUE(empty);
        auto none = decompress(empty.value(), container, 0);
        ASSERT_TRUE(none);
        EXPECT_EQ(none.value(), "");
    }
    // zlib's levels end at 9.
    EXPECT_FALSE(compress(bytes, Container::Zlib, 10));
}

TEST(Compression, ContainersAreWhatOtherToolsExpect) {
    auto z = compress("x", Container::Zlib);
    auto g = compress("x", Container::Gzip);
    // Both results must hold before their bytes are indexed below.
    ASSERT_TRUE(z && g);
    // The cast matters where char is signed: a byte such as 0x8B would otherwise compare as a
    // negative number.
    EXPECT_EQ(static_cast<unsigned char>(z.value()[0]), 0x78u);  // deflate, 32 KiB window
    EXPECT_EQ(static_cast<unsigned char>(g.value()[0]), 0x1Fu);  // gzip's magic number
    EXPECT_EQ(static_cast<unsigned char>(g.value()[1]), 0x8Bu);
    // Each container is refused where the other is expected.
    EXPECT_FALSE(decompress(z.value(), Container::Gzip, 10));
    EXPECT_FALSE(decompress(g.value(), Container::Zlib, 10));
}

TEST(Compression, GzipToolReadsOursAndWeReadItsOutput) {
    // A missing tool skips the test instead of failing it, since the tool is no part of the code
    // under test.
    if (!run("gzip --version >/dev/null 2>&1")) GTEST_SKIP() << "gzip is not installed";
    testsupport::TempDir dir;
    const std::string bytes = sample();
    auto packed = compress(bytes, Container::Gzip, 9);
    ASSERT_TRUE(packed);
    writeFile(dir.path().string() + "/ours.gz", packed.value());
    // With -c the output goes to standard output and the input file stays; the redirection names
    // the result.
    ASSERT_TRUE(run("gzip -d -c " + dir.path().string() + "/ours.gz > " + dir.path().string() + "/ours"));
    EXPECT_EQ(readFile(dir.path().string() + "/ours"), bytes);

    writeFile(dir.path().string() + "/theirs", bytes);
    // -n leaves the file name and time out of the header, so the stream depends on the content
    // alone.
    ASSERT_TRUE(run("gzip -9 -n -c " + dir.path().string() + "/theirs > " + dir.path().string() + "/theirs.gz"));
    auto back = decompress(readFile(dir.path().string() + "/theirs.gz"), Container::Gzip, bytes.size());
    ASSERT_TRUE(back) << back.error().localizedDescription;
    EXPECT_EQ(back.value(), bytes);
}

TEST(Compression, PythonZlibReadsOursAndWeReadItsOutput) {
    // Importing zlib, not just starting python3, also catches an interpreter built without that
    // module.
    if (!run("python3 -c 'import zlib' >/dev/null 2>&1")) GTEST_SKIP() << "python3 is not installed";
    testsupport::TempDir dir;
    const std::string bytes = sample();
    auto packed = compress(bytes, Container::Zlib);
    ASSERT_TRUE(packed);
    writeFile(dir.path().string() + "/ours.z", packed.value());
    const std::string d = dir.path().string();
    // The paths travel as arguments, not inside the Python source, so they need no Python quoting.
    // The script sits in single shell quotes, which leaves double quotes free for its own strings.
    ASSERT_TRUE(run("python3 -c 'import zlib,sys; open(sys.argv[2],\"wb\").write(zlib.decompress(open(sys.argv[1],\"rb\").read()))' " +
                    d + "/ours.z " + d + "/ours"));
    EXPECT_EQ(readFile(d + "/ours"), bytes);

    writeFile(d + "/theirs", bytes);
    ASSERT_TRUE(run("python3 -c 'import zlib,sys; open(sys.argv[2],\"wb\").write(zlib.compress(open(sys.argv[1],\"rb\").read(), 9))' " +
                    d + "/theirs " + d + "/theirs.z"));
    auto back = decompress(readFile(d + "/theirs.z"), Container::Zlib, bytes.size());
    ASSERT_TRUE(back) << back.error().localizedDescription;
    EXPECT_EQ(back.value(), bytes);
}

TEST(Compression, TheLimitIsExactAndABombStopsAtIt) {
    const std::string bytes(100000, 'a');
    for (auto container : {Container::Zlib, Container::Gzip}) {
        auto packed = compress(bytes, container);
        ASSERT_TRUE(packed);
        // The limit is inclusive: 100000 bytes pass at 100000 and are refused at 99999.
        EXPECT_TRUE(decompress(packed.value(), container, bytes.size()));
        auto over = decompress(packed.value(), container, bytes.size() - 1);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().code, Code::TooLarge);
    }

    // 64 MiB of zeros in about 64 KiB: refused at a 1 MiB limit after reading only the first
    // part of the input, so the rest is never inflated.
    const std::string zeros(64 * kMiB, '\0');
    auto bomb = compress(zeros, Container::Gzip, 9);
    ASSERT_TRUE(bomb);
    // Checks the premise: the input itself is smaller than the output limit, so only the inflated
    // size can cause the refusal.
    ASSERT_LT(bomb.value().size(), kMiB);
    auto refused = decompress(bomb.value(), Container::Gzip, kMiB);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::TooLarge);
    // The position counts compressed bytes. The limit is 1/64 of the full output and the zeros
    // compress evenly, so about 1/64 of the input is needed; 1/16 leaves room for input read in
    // chunks.
    EXPECT_LT(refused.error().position, bomb.value().size() / 16) << refused.error().localizedDescription;
}

TEST(Compression, RefusesDamagedCutAndPaddedStreams) {
    const std::string bytes = sample();
    for (auto container : {Container::Zlib, Container::Gzip}) {
        auto packed = compress(bytes, container);
        ASSERT_TRUE(packed);
        const std::string good = packed.value();

        std::string flipped = good;
        // The middle of the stream lies in the deflate data, well away from header and trailer.
        flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
        std::string badCheck = good;
        // Only the checksum is changed, so the data inflates fully and just the final comparison
        // fails. A zlib stream ends with a four-byte Adler-32, so its last byte will do. Gzip puts
        // a four-byte length after its CRC-32, so the sixth byte from the end is one of the CRC's.
        badCheck[good.size() - (container == Container::Gzip ? 6 : 1)] ^= 0x01;

        struct Case {
            const char* name;
            std::string input;
            Code code;
        };
        // Dropping three bytes cuts into the trailer: all the data is there, but the stream never
        // finishes, which counts as Truncated and not as Corrupt.
        const Case cases[] = {
            {"empty", "", Code::Truncated},
            {"not compressed", "hello, world", Code::Corrupt},
            {"a flipped bit", flipped, Code::Corrupt},
            {"a wrong check", badCheck, Code::Corrupt},
            {"cut short", good.substr(0, good.size() - 3), Code::Truncated},
            {"bytes after the end", good + "x", Code::Corrupt},
        };
        for (const auto& c : cases) {
            // The limit is generous because damaged data may inflate to more than the original,
            // and TooLarge would then hide the error expected here.
            auto result = decompress(c.input, container, 10 * bytes.size());
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().localizedDescription;
        }
    }
}

TEST(Crc32, CheckValueAndPieces) {
    // The standard check value of this CRC-32: its result for the nine digits.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // The second argument is the CRC of what came before, so a long input can be summed in pieces
    // with the same result as in one call.
    EXPECT_EQ(crc32("56789", crc32("1234")), 0xCBF43926u);
}

}  // namespace
