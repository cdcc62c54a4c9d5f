#pragma once
// The device as the desktop provides it, installed as the platform environment before the
// application launches: the main queue on Qt's event loop, the log on standard error, the data
// folder, the Secret Service for the remembered password (nothing is remembered without one),
// the browser, pictures from the network, contacts from a vCard file, sounds and the camera.

#include <filesystem>
#include <memory>

#include "platform/Environment.h"

namespace desktop {

class QtMainQueue;
class QtSoundPlayer;
class QtCamera;
class VCardAddressBook;
class QtDocumentSaver;

struct DesktopDevices {
    std::shared_ptr<QtMainQueue> mainQueue;
    std::shared_ptr<QtSoundPlayer> sound;
    std::shared_ptr<QtCamera> camera;
    std::shared_ptr<VCardAddressBook> contacts;
    std::shared_ptr<QtDocumentSaver> documents;
};

struct DesktopOptions {
    // Empty: QStandardPaths::AppDataLocation.
    std::filesystem::path dataDirectory;
    // Whether to look for the Secret Service (tests and screenshots leave it out).
    bool secretService = true;
};

// Fills `devices` and returns the environment to install. Needs the QApplication.
platform::Environment makeDesktopEnvironment(const DesktopOptions& options, DesktopDevices& devices);

}  // namespace desktop
