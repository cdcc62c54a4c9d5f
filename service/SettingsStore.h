#pragma once
// The application's persistent key-value settings, typed like the platform's store: booleans,
// texts and numbers. Writing an absent value removes the key; reading a missing key gives no
// value (false for a boolean). Values survive restarts and a crash in the middle of a write.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class SettingsStore {
public:
    using Value = std::variant<bool, std::int64_t, double, std::string>;

    // The standard store: "settings.sqlite" in the environment's data directory, opened once per
    // directory.
    static std::shared_ptr<SettingsStore> standardUserDefaults();
    // Creates each missing folder of `dir` for its owner only and takes every other access away
    // from `dir` itself (0700), whoever made it. False when that fails.
    static bool makePrivateFolder(const std::filesystem::path& dir);

    // The file is made at the first write; until then every key reads as missing.
    explicit SettingsStore(const std::filesystem::path& file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<Value> objectForKey(const std::string& key) const;
    // A boolean reads as itself; a number as non-zero; a text as the platform reads it
    // ("YES"/"true"/a non-zero number); a missing key as false.
    bool boolForKey(const std::string& key) const;
    // A text as itself, a number in decimal; a missing key or a boolean gives no value.
    std::optional<std::string> stringForKey(const std::string& key) const;

    // Each write tells whether it reached the file: false when the statement failed, or when the
    // file could not be opened and the value lasts only in memory until the application ends.
    bool setObject(const std::optional<Value>& value, const std::string& key);  // nullopt removes
    bool setBool(bool value, const std::string& key);
    bool setString(const std::optional<std::string>& value, const std::string& key);
    bool removeObjectForKey(const std::string& key);

    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
