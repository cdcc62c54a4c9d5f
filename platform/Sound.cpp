/*
 * Plays sounds for callers that are never told of a failure: the public calls go through play(),
 * which a subclass supplies, and a reason it returns is logged once for each kind and id. The
 * recording player keeps a list instead of making a sound and answers questions from copies of it.
 * The free functions pass the call on to the environment's player, if there is one.
 */
#include "platform/Sound.h"

#include <algorithm>

#include "platform/Environment.h"
#include "platform/Log.h"

namespace platform {

void SoundPlayer::playSystemSound(SystemSoundId id) { playLoggingFailure(Kind::System, id); }

void SoundPlayer::playAlertSound(SystemSoundId id) { playLoggingFailure(Kind::Alert, id); }

void SoundPlayer::playLoggingFailure(Kind kind, SystemSoundId id) {
    auto failure = play(kind, id);
    if (!failure) return;
    {
        // The lock covers only the set; play() has already returned and log() runs after it is
        // released.
        std::lock_guard lock(mutex_);
        if (!reported_.insert({kind, id}).second) return;  // told once already
    }
    log(kind == Kind::System ? "The system sound %@ cannot play: %@" : "The alert sound %@ cannot play: %@",
        {std::to_string(id), *failure});
}

std::vector<RecordingSoundPlayer::Played> RecordingSoundPlayer::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

std::vector<SystemSoundId> RecordingSoundPlayer::systemSounds() const {
    std::vector<SystemSoundId> ids;
    // played() takes the lock and returns a copy. Do not lock here as well: the mutex is not
    // recursive.
    for (const auto& p : played())
        if (p.kind == Kind::System) ids.push_back(p.id);
    return ids;
}

std::vector<SystemSoundId> RecordingSoundPlayer::alertSounds() const {
    std::vector<SystemSoundId> ids;
    for (const auto& p : played())
        if (p.kind == Kind::Alert) ids.push_back(p.id);
    return ids;
}

void RecordingSoundPlayer::clear() {
    std::lock_guard lock(mutex_);
    played_.clear();
}

void RecordingSoundPlayer::makeUnplayable(SystemSoundId id, std::string reason) {
    std::lock_guard lock(mutex_);
    unplayable_.emplace_back(id, std::move(reason));
}

std::optional<std::string> RecordingSoundPlayer::play(Kind kind, SystemSoundId id) {
    std::lock_guard lock(mutex_);
    // Matches the id for both kinds; if an id was added twice, the first reason wins. A refused
    // sound is not recorded as played.
    auto it = std::find_if(unplayable_.begin(), unplayable_.end(), [&](const auto& u) { return u.first == id; });
    if (it != unplayable_.end()) return it->second;
    played_.push_back({kind, id});
    return std::nullopt;
}

void playSystemSound(SystemSoundId id) {
    if (auto player = environment().sound) player->playSystemSound(id);
}

void playAlertSound(SystemSoundId id) {
    if (auto player = environment().sound) player->playAlertSound(id);
}

}  // namespace platform
