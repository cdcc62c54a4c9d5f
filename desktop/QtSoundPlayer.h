#pragma once
// Sounds on the desktop: the payment confirmation (system sound 1007) is a short two-note chime
// synthesised into a WAV file when it first plays; the vibration (alert sound 4095) is a visible shake of
// the window. A machine without an audio output logs that once and stays silent. Qt Multimedia
// (the media module) is loaded when a sound first plays.

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/Sound.h"

namespace desktop {

class SoundClip;

class QtSoundPlayer : public QObject, public platform::SoundPlayer {
    Q_OBJECT

public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    // What a vibration does (the window shakes); runs on the main thread.
    void setVibration(std::function<void()> vibrate) { vibrate_ = std::move(vibrate); }
    // The chime's file, written when the chime first plays.
    QString chimeFile() const;
    int chimesPlayed() const { return chimes_; }
    int vibrations() const { return vibrations_; }

protected:
    std::optional<std::string> play(Kind kind, platform::SystemSoundId id) override;

private:
    void playChime();

    QTemporaryDir dir_;
    std::unique_ptr<SoundClip> chime_;
    std::function<void()> vibrate_;
    int chimes_ = 0;
    int vibrations_ = 0;
};

// A WAV (16-bit mono PCM, 44.1 kHz) of two soft notes, about 0.3 s.
QByteArray synthesiseChime();

}  // namespace desktop
