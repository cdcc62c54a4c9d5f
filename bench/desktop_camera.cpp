// The hand-off of a camera frame to the recognizer: a Qt Multimedia frame of the camera's own
// format (YUYV and UYVY as most USB webcams deliver, NV12 as many others do) taken to the
// recognizer's frame, in place (mapped, its luminance bytes read where they lie) beside the
// conversion through QImage, and both beside recognising that frame when it holds no code, the
// common case. Medians of many hand-offs per format and size. Then what a camera stream costs
// end to end for the formats a USB webcam offers (YUYV at 640x480 and 1280x720, MJPEG at 1280x720
// and 1920x1080): a frame's decoding (MJPEG: the JPEG decoded, as the camera pipeline does
// before the frame reaches us), its hand-off and its recognition, on frames with and without a
// code, and what share of one core the stream takes at its frame rate.
//
//   bench_desktop_camera [ITERATIONS]        default 40

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "desktop/media/VideoFrameLuma.h"
#include "platform/capture/QrRecognizer.h"
#include "tests/support/QrFrames.h"

using platform::capture::Frame;

namespace {

// A camera frame of `format` whose luminance is `image` (chroma neutral).
QVideoFrame cameraFrame(const testsupport::GrayImage& image, QVideoFrameFormat::PixelFormat format) {
    QVideoFrame frame(QVideoFrameFormat(QSize(image.width, image.height), format));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = frame.bits(0) + static_cast<std::ptrdiff_t>(y) * frame.bytesPerLine(0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t v = image.at(x, y);
            if (format == QVideoFrameFormat::Format_YUYV) row[2 * x] = v, row[2 * x + 1] = 128;
            else if (format == QVideoFrameFormat::Format_UYVY) row[2 * x + 1] = v, row[2 * x] = 128;
            else row[x] = v;
        }
    }
    if (format == QVideoFrameFormat::Format_YUV420P) {
        std::fill_n(frame.bits(1), static_cast<std::size_t>(frame.bytesPerLine(1)) * static_cast<std::size_t>(image.height / 2), 128);
        std::fill_n(frame.bits(2), static_cast<std::size_t>(frame.bytesPerLine(2)) * static_cast<std::size_t>(image.height / 2), 128);
    }
    if (format == QVideoFrameFormat::Format_NV12)
        std::fill_n(frame.bits(1), static_cast<std::size_t>(frame.bytesPerLine(1)) * static_cast<std::size_t>(image.height / 2), 128);
    frame.unmap();
    return frame;
}

// As the desktop camera source hands a frame on.
Frame toFrame(desktop::GreyFrame&& g) {
    return g.data ? Frame::wrap(g.format, g.width, g.height, g.stride, g.data, std::move(g.owner))
                  : Frame::adopt(g.format, g.width, g.height, std::move(g.pixels));
}

double medianMs(int iterations, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::vector<std::uint8_t> greyOf(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < grey.height(); ++y) pixels.insert(pixels.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    return pixels;
}

// A webcam stream's cost a frame: decoding (MJPEG), hand-off, recognition (the app's recognizer
// with its frame budget, a fresh one per stream, frames with and without a code alternating).
void streamCosts(int iterations) {
    struct Stream {
        const char* name;
        int width, height;
        bool mjpeg;
        double fps;
    };
    const Stream streams[] = {{"YUYV 640x480 @30", 640, 480, false, 30}, {"YUYV 1280x720 @10", 1280, 720, false, 10},
                              {"MJPEG 1280x720 @30", 1280, 720, true, 30}, {"MJPEG 1920x1080 @30", 1920, 1080, true, 30}};
    std::printf("\n%-20s %12s %12s %16s %16s %12s %14s\n", "stream", "decode (ms)", "hand-off", "recognise empty", "recognise code",
                "total (ms)", "core at fps");
    for (const auto& s : streams) {
        const auto empty = testsupport::sceneWithoutCode(s.width, s.height, 11);
        const auto code = testsupport::qrFrame(s.width, s.height, "CARD-482113905516", s.height * 0.35);
        platform::capture::QrRecognizer recognizer;
        double decode = 0, handOff = 0, recogniseEmpty = 0, recogniseCode = 0;
        for (const auto* picture : {&empty, &code}) {
            QVideoFrame camera = cameraFrame(*picture, QVideoFrameFormat::Format_YUYV);
            QByteArray jpeg;
            if (s.mjpeg) {
                QImage grey(picture->pixels.data(), picture->width, picture->height, picture->width, QImage::Format_Grayscale8);
                QBuffer out(&jpeg);
                out.open(QIODevice::WriteOnly);
                grey.convertToFormat(QImage::Format_RGB32).save(&out, "JPG", 85);
            }
            // The pipeline decodes MJPEG to planar YUV, whose luminance plane is then read in
            // place: the decoding here is libjpeg's to full colour, a little more work than that.
            QImage decoded;
            const double d = s.mjpeg ? medianMs(iterations, [&] { decoded = QImage::fromData(jpeg, "JPG"); }) : 0;
            if (s.mjpeg) camera = cameraFrame(testsupport::GrayImage{s.width, s.height, greyOf(decoded)}, QVideoFrameFormat::Format_YUV420P);
            Frame frame;
            const double h = medianMs(iterations, [&] { frame = toFrame(desktop::lumaOf(camera)); });
            const double r = medianMs(iterations, [&] { recognizer.recognize(frame); });
            decode += d / 2, handOff += h / 2;
            (picture == &empty ? recogniseEmpty : recogniseCode) = r;
        }
        const double total = decode + handOff + (recogniseEmpty + recogniseCode) / 2;
        std::printf("%-20s %12.2f %12.3f %16.2f %16.2f %12.2f %13.0f %%\n", s.name, decode, handOff, recogniseEmpty, recogniseCode, total,
                    100 * total * s.fps / 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    QGuiApplication app(argc, argv);
    platform::capture::QrRecognizer recognizer;
    std::printf("%-10s %-6s %14s %16s %16s %22s\n", "size", "format", "in place (us)", "via QImage (us)",
                "recognise (us)", "in place / recognise");
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const auto scene = testsupport::sceneWithoutCode(w, h, 5);
        for (auto [format, name] : {std::pair{QVideoFrameFormat::Format_YUYV, "YUYV"}, std::pair{QVideoFrameFormat::Format_UYVY, "UYVY"},
                                    std::pair{QVideoFrameFormat::Format_NV12, "NV12"}}) {
            const QVideoFrame camera = cameraFrame(scene, format);
            Frame frame;
            const double inPlace = medianMs(iterations, [&] { frame = toFrame(desktop::lumaOf(camera)); });
            const double converted = medianMs(iterations, [&] { toFrame(desktop::convertedLumaOf(camera)); });
            std::size_t found = 0;
            const double recognise = medianMs(iterations, [&] { found += recognizer.recognize(frame).size(); });
            std::printf("%4dx%-5d %-6s %14.1f %16.1f %16.1f %20.2f %%%s\n", w, h, name, 1000 * inPlace, 1000 * converted,
                        1000 * recognise, 100 * inPlace / recognise, found ? "  (a code was found in a frame without one)" : "");
        }
    }
    streamCosts(iterations);
    return 0;
}
