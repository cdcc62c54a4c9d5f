#pragma once
// Short sounds and vibration. Playing never fails for the caller: a sound that cannot play (no
// audio device, unknown sound) is written to the log once and otherwise ignored.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using SystemSoundId = std::uint32_t;

// The alert sound that vibrates the device instead of playing a sound.
inline constexpr SystemSoundId kVibrateSound = 4095;

class SoundPlayer {
public:
    enum class Kind { System, Alert };

    virtual ~SoundPlayer() = default;

    // A sound of the system's set, played as is.
    void playSystemSound(SystemSoundId id);
    // A sound meant to alert: may vibrate as well; kVibrateSound vibrates only.
    void playAlertSound(SystemSoundId id);

protected:
    // Plays the sound; returns the reason when it cannot play. Called from any thread.
    virtual std::optional<std::string> play(Kind kind, SystemSoundId id) = 0;

private:
    void playLoggingFailure(Kind kind, SystemSoundId id);

    std::mutex mutex_;
    std::set<std::pair<Kind, SystemSoundId>> reported_;
};

// Records what was played instead of playing it (tests, headless runs).
class RecordingSoundPlayer : public SoundPlayer {
public:
    struct Played {
        Kind kind;
        SystemSoundId id;
        bool operator==(const Played&) const = default;
    };

    std::vector<Played> played() const;
    std::vector<SystemSoundId> systemSounds() const;
    std::vector<SystemSoundId> alertSounds() const;
    void clear();

    // Makes a sound fail as on a device that cannot play it.
    void makeUnplayable(SystemSoundId id, std::string reason);

protected:
    std::optional<std::string> play(Kind kind, SystemSoundId id) override;

private:
    mutable std::mutex mutex_;
    std::vector<Played> played_;
    std::vector<std::pair<SystemSoundId, std::string>> unplayable_;
};

// Through the environment's player; nothing happens on a device without one.
void playSystemSound(SystemSoundId id);
void playAlertSound(SystemSoundId id);

}  // namespace platform
