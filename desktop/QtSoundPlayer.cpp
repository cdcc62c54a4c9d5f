/*
 * Synthesises the payment chime as a WAV in memory, stores it in a temporary folder and plays it
 * through the media backend. play() makes its checks on the calling thread and returns a reason
 * when it can't play; otherwise it passes the work to this object's thread, where the counters and
 * the clip are changed.
 */
#include "desktop/QtSoundPlayer.h"

#include <QFile>
#include <QMetaObject>

#include <cmath>
#include <cstdint>

#include "desktop/MediaBackend.h"

namespace desktop {

namespace {

constexpr platform::SystemSoundId kPaymentSound = 1007;

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
void put16(QByteArray& b, std::uint16_t v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v & 0xffff));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

QByteArray synthesiseChime() {
    constexpr int rate = 44100;
    constexpr double noteSeconds = 0.15;
    const double notes[] = {1318.5, 1760.0};  // E6 then A6
    QByteArray pcm;
    for (double f : notes) {
        // 44100 × 0.15 gives 6615 samples a note, so both notes take 13230 samples or 26460 bytes.
        const int n = static_cast<int>(rate * noteSeconds);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            // A quick attack and an exponential fall, with a soft octave for body.
            const double env = std::min(1.0, t / 0.004) * std::exp(-t * 18);
            // The peak stays within 0.42 × 1.25 = 0.525, about 17203 after scaling, so the 16-bit
            // cast can't overflow.
            const double s = 0.42 * env * (std::sin(2 * M_PI * f * t) + 0.25 * std::sin(4 * M_PI * f * t));
            put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))));
        }
    }
    QByteArray wav("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data header, then the samples.
    put32(wav, static_cast<std::uint32_t>(36 + pcm.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, rate);
    // Bytes per second: 2 bytes a sample, one channel, so 88200.
    put32(wav, rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, static_cast<std::uint32_t>(pcm.size()));
    wav.append(pcm);
    return wav;
}

QtSoundPlayer::QtSoundPlayer() = default;

// Defined here because unique_ptr needs the complete SoundClip to delete it. Members go in reverse
// order, so the clip is destroyed before the folder holding its file.
QtSoundPlayer::~QtSoundPlayer() = default;

QString QtSoundPlayer::chimeFile() const { return dir_.filePath(QStringLiteral("payment.wav")); }

std::optional<std::string> QtSoundPlayer::play(Kind kind, platform::SystemSoundId id) {
    // Handled before the file and media checks, so a vibration works without audio output.
    if (kind == Kind::Alert && id == platform::kVibrateSound) {
        QMetaObject::invokeMethod(this, [this] {
            ++vibrations_;
            if (vibrate_) vibrate_();
        });
        return std::nullopt;
    }
    if (id != kPaymentSound) return "no sound " + std::to_string(id) + " on this device";
    if (!QFile::exists(chimeFile())) {
        // Written when first needed: the synthesis is of no use to the first screen.
        QFile f(chimeFile());
        if (!dir_.isValid() || !f.open(QIODevice::WriteOnly) || f.write(synthesiseChime()) <= 0)
            return "the confirmation sound could not be written";
    }
    MediaBackend* media = mediaBackend();
    if (!media) return "no sound without the media module";
    if (!media->hasAudioOutput()) return "no audio output device";
    QMetaObject::invokeMethod(this, [this] { playChime(); });
    return std::nullopt;
}

void QtSoundPlayer::playChime() {
    ++chimes_;
    // Loaded on the first play and kept for later ones; play() has already checked that the
    // backend exists.
    if (!chime_) chime_ = mediaBackend()->loadSound(chimeFile(), 0.6f);
    chime_->play();
}

}  // namespace desktop
