/*
 * Checks that the free functions for playing sounds go through whatever player and log the current
 * Environment holds. Each test fills an Environment, installs it for its own scope and then reads
 * the recording player or the memory log. The test keeps its own shared pointers, since the
 * Environment itself is moved away.
 */
#include "platform/Sound.h"

#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/Log.h"

using platform::RecordingSoundPlayer;

TEST(Sound, ThePlayerRecordsSystemAndAlertSoundsInOrder) {
    auto player = std::make_shared<RecordingSoundPlayer>();
    platform::Environment env;
    env.sound = player;
    platform::ScopedEnvironment scope(std::move(env));
    platform::playAlertSound(platform::kVibrateSound);
    platform::playSystemSound(1007);
    platform::playAlertSound(platform::kVibrateSound);
    using P = RecordingSoundPlayer::Played;
    using K = platform::SoundPlayer::Kind;
    EXPECT_EQ(player->played(), (std::vector<P>{{K::Alert, 4095}, {K::System, 1007}, {K::Alert, 4095}}));
    EXPECT_EQ(player->systemSounds(), (std::vector<platform::SystemSoundId>{1007}));
    EXPECT_EQ(player->alertSounds(), (std::vector<platform::SystemSoundId>{4095, 4095}));
}

TEST(Sound, ASoundThatCannotPlayIsLoggedOnce) {
    auto log = std::make_shared<platform::MemoryLogSink>();
    auto player = std::make_shared<RecordingSoundPlayer>();
    platform::Environment env;
    env.log = log;
    env.sound = player;
    platform::ScopedEnvironment scope(std::move(env));
    player->makeUnplayable(1007, "no audio device");
    // Three failed attempts must leave a single log line, and none of them counts as played. The
    // alert sound that follows is still recorded, so one unplayable id does not silence the
    // others.
    for (int i = 0; i < 3; ++i) platform::playSystemSound(1007);
    platform::playAlertSound(4095);
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"The system sound 1007 cannot play: no audio device"}));
    EXPECT_EQ(player->alertSounds(), (std::vector<platform::SystemSoundId>{4095}));
    EXPECT_TRUE(player->systemSounds().empty());
}

TEST(Sound, WithoutAPlayerNothingHappens) {
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::Environment env;
    env.log = log;
    platform::ScopedEnvironment scope(std::move(env));
    // The environment has a log but no player, so the empty log shows that a missing player is not
    // reported as a failure.
    platform::playSystemSound(1007);
    platform::playAlertSound(4095);
    EXPECT_TRUE(log->lines().empty());
}
