/*
 * Opens addresses with the desktop's own handler, and fetches pictures through the network
 * backend, turning each outcome into an ImageResult for the callback.
 */
#include "desktop/DeviceServices.h"

#include <QDesktopServices>
#include <QUrl>

#include "desktop/NetworkBackend.h"
#include "platform/Log.h"

namespace desktop {

bool DesktopUrlOpener::openURL(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // A bare word parses as a valid relative URL, so the scheme has to be checked separately.
    if (address.empty() || !url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

void NetworkImageLoader::load(const std::string& address, Callback done) {
    // Runs on the thread this object lives in. When load() is called from that same thread the
    // body runs at once, so a refused address reaches `done` before load() returns.
    QMetaObject::invokeMethod(this, [address, done = std::move(done)] {
        const QUrl url(QString::fromStdString(address));
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            done(platform::ImageResult{false, {}, "not a picture address: " + address});
            return;
        }
        NetworkBackend* network = networkBackend();
        if (!network) {
            done(platform::ImageResult{false, {}, "no network module"});
            return;
        }
        network->get(QString::fromStdString(address), [done](Download d) {
            platform::ImageResult r;
            r.ok = d.ok;
            r.bytes.assign(d.bytes.begin(), d.bytes.end());
            r.error = d.error.toStdString();
            done(std::move(r));
        });
    });
}

}  // namespace desktop
