#pragma once
// The desktop's small device services: opening addresses with the system and loading pictures
// from the network in the background.

#include <QObject>

#include "platform/ImageLoader.h"
#include "platform/UrlOpener.h"

namespace desktop {

class DesktopUrlOpener : public platform::UrlOpener {
public:
    bool openURL(const std::string& address) override;
};

// Loads with QNetworkAccessManager in the network module, loaded at the first picture
// (asynchronous: the transfer never blocks the main thread). The callback runs on the main
// thread, once.
class NetworkImageLoader : public QObject, public platform::ImageLoader {
    Q_OBJECT

public:
    void load(const std::string& address, Callback done) override;
};

}  // namespace desktop
