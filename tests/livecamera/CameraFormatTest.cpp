/*
 * Runs chooseCameraMode over a table of mode lists and checks the index it returns for each, so
 * the order inside a list is part of the expectation.
 */
#include "desktop/media/CameraFormat.h"

#include <gtest/gtest.h>

using desktop::CameraMode;
using desktop::chooseCameraMode;
using Encoding = CameraMode::Encoding;

TEST(CameraFormat, TheBestForReadingAtFifteenFramesASecondOrMore) {
    // A USB-2 webcam's raw sizes, alone and with MJPEG; a 1080p-only camera; a slow one.
    const std::vector<CameraMode> raw = {{640, 480, Encoding::Luminance, 30}, {1280, 720, Encoding::Luminance, 10},
                                         {1920, 1080, Encoding::Luminance, 5}};
    auto withMjpeg = raw;
    // The compressed modes go after the three raw ones, which keep indexes 0 to 2. The expected 4
    // is therefore 1280x720 compressed at 30 fps.
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}})
        withMjpeg.push_back({w, h, Encoding::Compressed, 30});
    struct Case {
        std::vector<CameraMode> modes;
        // An index into modes, or -1 for an empty list. Several rows put the wanted mode second,
        // so always taking the first would fail.
        int expected;
        const char* why;
    } cases[] = {
        {raw, 0, "720p and 1080p run under 15 fps: 640x480"},
        {withMjpeg, 4, "MJPEG 720p at 30 fps has the rows for small codes, without 1080p's decoding"},
        {{{1920, 1080, Encoding::Compressed, 30}, {1920, 1080, Encoding::Luminance, 30}}, 1, "raw before compressed"},
        {{{1280, 720, Encoding::Luminance, 15}, {1280, 720, Encoding::Luminance, 30}}, 1, "the higher frame rate"},
        {{{1920, 1080, Encoding::Luminance, 30}, {2560, 1440, Encoding::Luminance, 30}}, 0, "past 720 rows, the smaller"},
        {{{1280, 720, Encoding::Luminance, 8}, {640, 480, Encoding::Luminance, 10}}, 0, "none at 15 fps: the most rows"},
        {{{1280, 720, Encoding::Converted, 30}, {1280, 720, Encoding::Luminance, 30}, {1280, 720, Encoding::Compressed, 30}}, 1,
         "luminance in place before a conversion"},
        {{}, -1, "no formats"},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseCameraMode(c.modes), c.expected) << c.why;
}
