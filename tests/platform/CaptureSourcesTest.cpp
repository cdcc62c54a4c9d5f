/*
 * Checks how picture files become frames and how a series of them plays through a capture session.
 * The first tests load small files written to a temporary folder and compare pixels or error
 * texts. The later ones build a source from a folder or a list of files, connect it to a session
 * with a QR output, and compare the batches a collecting delegate received. The delegate has no
 * lock, so its batches may be read only after the session is idle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/SerialQueue.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/ImageFile.h"
#include "platform/capture/ImageSequenceSource.h"
#include "tests/support/QrFrames.h"

using namespace platform::capture;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with its contents when the object goes out of scope,
// also when an ASSERT ends the test early.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "farepay-capture-XXXXXX").string();
        // mkdtemp replaces the six X's in place with a unique ending and creates the folder, so it
        // needs a writable string and not the path's own text.
        path_ = mkdtemp(tmpl.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path file(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned. Binary mode keeps them as given, zero bytes and line ends
        // included.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }

private:
    fs::path path_;
};

// The visible pixels row by row, without the padding a stride may add, so frames with different
// strides compare equal. An RGB24 row 3 pixels wide gives 9 bytes even if the stride is 12.
std::vector<std::uint8_t> pixelsOf(const Frame& f) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < f.height; ++y) {
        // Widened before the multiplication, so a large picture's offset is not computed in int.
        const auto* row = f.data + static_cast<std::ptrdiff_t>(y) * f.rowStride;
        out.insert(out.end(), row, row + f.width * bytesPerPixel(f.format));
    }
    return out;
}

class Collector : public CodeOutputDelegate {
public:
    std::vector<std::vector<std::string>> batches;  // touched only on the delegate queue
    void captureOutput(const CodeOutput&, const std::vector<RecognizedCode>& objects, const CaptureConnection&) override {
        std::vector<std::string> texts;
        for (const auto& o : objects) texts.push_back(o.stringValue);
        batches.push_back(texts);
    }
};

}  // namespace

TEST(ImageFile, EachFormatGivesTheSamePixels) {
    TempFolder tmp;
    const auto image = testsupport::qrFrame(96, 64, "T4821_1", 40);
    ASSERT_TRUE(testsupport::writePgm(tmp.path() / "a.pgm", image));
    ASSERT_TRUE(testsupport::writePpm(tmp.path() / "a.ppm", image));
    ASSERT_TRUE(testsupport::writePng(tmp.path() / "a.png", image));

    auto pgm = loadImageFile(tmp.path() / "a.pgm");
    ASSERT_TRUE(pgm.ok()) << pgm.error().localizedDescription;
    EXPECT_EQ(pgm.value().format, PixelFormat::Gray8);
    EXPECT_EQ(pixelsOf(pgm.value()), image.pixels);

    auto png = loadImageFile(tmp.path() / "a.png");
    ASSERT_TRUE(png.ok()) << png.error().localizedDescription;
    EXPECT_EQ(png.value().format, PixelFormat::Gray8);
    EXPECT_EQ(pixelsOf(png.value()), image.pixels);

    auto ppm = loadImageFile(tmp.path() / "a.ppm");
    ASSERT_TRUE(ppm.ok()) << ppm.error().localizedDescription;
    EXPECT_EQ(ppm.value().format, PixelFormat::RGB24);
    // A PPM holds three bytes per pixel even for a grey picture, so it is compared with the RGB
    // form of the image.
    EXPECT_EQ(pixelsOf(ppm.value()), pixelsOf(image.toRgbFrame()));
}

TEST(ImageFile, PlainAndSixteenBitAnymapsAreRead) {
    TempFolder tmp;
    struct Case {
        std::string name, bytes;
        PixelFormat format;
        std::vector<std::uint8_t> pixels;
    };
    // Samples are scaled to 0..255 by the file's own maximum: 15 of 15 becomes 255, and so does
    // 65535 of 65535. The 16-bit case passes a length because a plain literal would end at its
    // first zero byte.
    const std::vector<Case> cases = {
        {"plain.pgm", "P2\n# a comment\n3 1\n255\n0 128 255\n", PixelFormat::Gray8, {0, 128, 255}},
        {"max15.pgm", "P2 2 1 15 0 15", PixelFormat::Gray8, {0, 255}},
        {"plain.ppm", "P3\n1 1\n255\n10 20 30\n", PixelFormat::RGB24, {10, 20, 30}},
        {"wide.pgm", std::string("P5\n2 1\n65535\n\x00\x00\xff\xff", 18), PixelFormat::Gray8, {0, 255}},
    };
    for (const auto& c : cases) {
        auto frame = loadImageFile(tmp.file(c.name, c.bytes));
        ASSERT_TRUE(frame.ok()) << c.name << ": " << frame.error().localizedDescription;
        EXPECT_EQ(frame.value().format, c.format) << c.name;
        EXPECT_EQ(pixelsOf(frame.value()), c.pixels) << c.name;
    }
}

TEST(ImageFile, BadFilesGiveAClearError) {
    TempFolder tmp;
    struct Case {
        std::string name, bytes, reason;
    };
    // Each file fails at a different stage. The truncated one promises 4 x 4 = 16 bytes and holds
    // 3; the huge one is refused for its size although no pixels follow; in the last plain one,
    // 200 is above the stated maximum of 100. The damaged PNG has a correct 8-byte signature, so
    // it is taken for a PNG and fails in decoding.
    const std::vector<Case> cases = {
        {"empty.pgm", "", "empty"},
        {"text.pgm", "hello, world", "not a PGM, PPM or PNG"},
        {"truncated.pgm", "P5\n4 4\n255\nabc", "truncated"},
        {"header.pgm", "P5\n4 x\n255\n", "header"},
        {"huge.pgm", "P5\n99999 99999\n255\n", "too large"},
        {"over.pgm", "P2 1 1 100 200", "exceeds"},
        {"damaged.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really png data", "PNG data is damaged"},
    };
    for (const auto& c : cases) {
        const auto path = tmp.file(c.name, c.bytes);
        auto frame = loadImageFile(path);
        ASSERT_FALSE(frame.ok()) << c.name;
        EXPECT_EQ(frame.error().code, CaptureError::Code::BadImage) << c.name;
        const auto& text = frame.error().localizedDescription;
        // The message has to name the file as well as the reason, since a source may load many.
        EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    auto missing = loadImageFile(tmp.path() / "missing.pgm");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().localizedDescription.find("cannot be opened"), std::string::npos);
}

TEST(ImageSequenceSource, AFolderPlaysInNameOrderThroughASession) {
    TempFolder tmp;
    ASSERT_TRUE(testsupport::writePng(tmp.path() / "frame-01.png", testsupport::qrFrame(320, 240, "first_1", 120)));
    ASSERT_TRUE(testsupport::writePgm(tmp.path() / "frame-02.pgm", testsupport::sceneWithoutCode(320, 240)));
    ASSERT_TRUE(testsupport::writePpm(tmp.path() / "frame-03.ppm", testsupport::qrFrame(320, 240, "123456789", 120)));
    // Must be passed over without an error: the count below stays at 3.
    tmp.file("notes.txt", "not a picture");

    auto source = ImageSequenceSource::fromFolder(tmp.path());
    ASSERT_TRUE(source.ok()) << source.error().localizedDescription;
    ASSERT_EQ(source.value()->frameCount(), 3u);
    // Two frames at 30 a second last 66,666,666.67 ns, cut to whole nanoseconds; the first frame
    // is at 0.
    EXPECT_EQ(source.value()->frame(2).timestamp, std::chrono::nanoseconds(66'666'666));

    auto input = DeviceInput::make(VideoDevice::over("Recorded ride", source.value()));
    auto output = std::make_shared<CodeOutput>();
    auto delegate = std::make_shared<Collector>();
    auto queue = std::make_shared<platform::SerialQueue>("myQueue");
    CaptureSession session;
    session.addInput(input.value());
    session.addOutput(output);
    output->setDelegate(delegate, queue);
    output->setCodeTypes({CodeType::QR});
    session.startRunning();
    // The wait covers playing, recognition and delivery. Both codes are expected afterwards, so a
    // recording's frames must not be skipped while recognition is busy, as pushed live frames are.
    session.waitUntilIdle();
    // A recording: the frame without a code is not reported.
    EXPECT_EQ(delegate->batches, (std::vector<std::vector<std::string>>{{"first_1"}, {"123456789"}}));
}

TEST(ImageSequenceSource, PicturesWithoutACodeReportAnEmptyBatch) {
    TempFolder tmp;
    ASSERT_TRUE(testsupport::writePgm(tmp.path() / "blank.pgm", testsupport::sceneWithoutCode(320, 240)));
    // The kind decides the outcome: as Pictures, a file without a code is reported, while the
    // folder played above leaves such a frame out.
    auto source = ImageSequenceSource::fromFiles({tmp.path() / "blank.pgm"}, ImageSequenceSource::Kind::Pictures);
    ASSERT_TRUE(source.ok());
    auto input = DeviceInput::make(VideoDevice::over("Pictures", source.value()));
    auto output = std::make_shared<CodeOutput>();
    auto delegate = std::make_shared<Collector>();
    CaptureSession session;
    session.addInput(input.value());
    session.addOutput(output);
    output->setDelegate(delegate, std::make_shared<platform::SerialQueue>("myQueue"));
    output->setCodeTypes({CodeType::QR});
    session.startRunning();
    session.waitUntilIdle();
    // The inner braces stand for one batch without texts, which differs from no batch at all.
    EXPECT_EQ(delegate->batches, (std::vector<std::vector<std::string>>{{}}));
}

TEST(ImageSequenceSource, ABadFileOrAnEmptyFolderIsReportedAtOnce) {
    TempFolder tmp;
    ASSERT_TRUE(testsupport::writePgm(tmp.path() / "good.pgm", testsupport::qrFrame(64, 64, "x", 30)));
    // A valid header for 100 pixels with none behind it. The good file comes first in the list, so
    // the error shows that later files are loaded when the source is made, not when it plays.
    const auto bad = tmp.file("bad.pgm", "P5\n10 10\n255\n");
    auto source = ImageSequenceSource::fromFiles({tmp.path() / "good.pgm", bad});
    ASSERT_FALSE(source.ok());
    EXPECT_NE(source.error().localizedDescription.find("bad.pgm"), std::string::npos);

    TempFolder empty;
    // An existing folder without pictures and a folder that cannot be listed give different
    // messages, so the two are told apart.
    auto none = ImageSequenceSource::fromFolder(empty.path());
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().localizedDescription.find("holds no PGM, PPM or PNG"), std::string::npos);
    auto missing = ImageSequenceSource::fromFolder(empty.path() / "nowhere");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().localizedDescription.find("Cannot list"), std::string::npos);
}
