/*
 * Puts together the device services that the rest of the program reaches through
 * platform::Environment. Services the front end also needs as their concrete Qt types are shared
 * between the returned environment and `devices`; the others are held by the environment alone.
 * The data folder is settled before the settings store is asked for, because the address book is
 * built on that store. The result is installed here only for a moment; installing it for good is
 * left to the caller.
 */
#include "desktop/DesktopEnvironment.h"

#include <QStandardPaths>

#include "desktop/DeviceServices.h"
#include "desktop/Fonts.h"
#include "desktop/PhoneFit.h"
#include "desktop/QtCamera.h"
#include "desktop/QtDocumentSaver.h"
#include "desktop/QtMainQueue.h"
#include "desktop/QtSoundPlayer.h"
#include "desktop/VCardAddressBook.h"
#include "platform/KeyringCredentialStore.h"
#include "platform/Log.h"
#include "platform/SecretServiceCredentialStore.h"
#include "service/SettingsStore.h"

namespace desktop {

platform::Environment makeDesktopEnvironment(const DesktopOptions& options, DesktopDevices& devices) {
    platform::Environment env;
    devices.mainQueue = std::make_shared<QtMainQueue>();
    env.mainQueue = devices.mainQueue;
    env.log = std::make_shared<platform::StderrLogSink>();
    const QSize screen = screenSizeForPrimaryDisplay();
    env.screenSize = {static_cast<double>(screen.width()), static_cast<double>(screen.height())};
    env.dataDirectory = options.dataDirectory;
    if (env.dataDirectory.empty())
        env.dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    // The folder holds the session and the settings: the owner's only, before anything is put in it.
    if (!SettingsStore::makePrivateFolder(env.dataDirectory))
        std::fprintf(stderr, "farepay: cannot make %s private\n", env.dataDirectory.string().c_str());

    env.urlOpener = std::make_shared<DesktopUrlOpener>();
    env.imageLoader = std::make_shared<NetworkImageLoader>();
    devices.sound = std::make_shared<QtSoundPlayer>();
    env.sound = devices.sound;
    devices.camera = std::make_shared<QtCamera>();
    env.camera = devices.camera;
    devices.documents = std::make_shared<QtDocumentSaver>();
    env.documents = devices.documents;
    installTextMeasurer();

    // The settings store reads the data directory from the environment being installed.
    platform::Environment previous = platform::setEnvironment(env);
    devices.contacts = std::make_shared<VCardAddressBook>(SettingsStore::standardUserDefaults());
    // setEnvironment() hands back the environment it replaces, so this one call restores the
    // former environment and recovers the one being built. The address book can only be added
    // after that, as it didn't exist when `env` was installed.
    env = platform::setEnvironment(std::move(previous));
    env.addressBook = devices.contacts;

    if (options.secretService)
        env.credentials = std::make_shared<platform::KeyringCredentialStore>(std::make_shared<platform::SecretServiceCredentialStore>());
    return env;
}

}  // namespace desktop
