#pragma once
// The device as the application sees it: the main queue, the log, the clock, the screen and the
// device services. The front end (or a test) installs one environment before the application
// starts; everything else reads it through environment(). A member may be empty where a device
// lacks the service; its users then behave as on a device without it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Geometry.h"

namespace platform {

class MainQueue;
class LogSink;
class CredentialStore;  // platform/CredentialStore.h
class UrlOpener;        // platform/UrlOpener.h
class ImageLoader;      // platform/ImageLoader.h
class AddressBook;      // platform/AddressBook.h
class SoundPlayer;      // platform/Sound.h
class Camera;           // platform/capture/Camera.h
class DocumentSaver;    // platform/Documents.h

struct Environment {
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<LogSink> log;
    // Wall-clock time for dates shown and sent (TransDate, today's history, the date picker).
    std::function<std::chrono::system_clock::time_point()> wallClock = [] {
        return std::chrono::system_clock::now();
    };
    // Folder of the application's own files (the settings database among them).
    std::filesystem::path dataDirectory;
    // Bounds of the main screen, in points.
    Size screenSize{390, 780};

    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<ImageLoader> imageLoader;
    std::shared_ptr<AddressBook> addressBook;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<DocumentSaver> documents;
};

Environment& environment();
// Replaces the whole environment; returns the previous one.
Environment setEnvironment(Environment env);

// Installs an environment for a scope and puts the previous one back at its end (tests).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(Environment env) : previous_(setEnvironment(std::move(env))) {}
    ~ScopedEnvironment() { setEnvironment(std::move(previous_)); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Environment previous_;
};

// Shorthands.
MainQueue& mainQueue();
std::chrono::system_clock::time_point wallNow();

}  // namespace platform
