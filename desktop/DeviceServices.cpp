#include "desktop/DeviceServices.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "platform/Log.h"

namespace desktop {

bool DesktopUrlOpener::openURL(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (address.empty() || !url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

NetworkImageLoader::NetworkImageLoader() : network_(new QNetworkAccessManager(this)) {
    network_->setTransferTimeout(30000);
}

void NetworkImageLoader::load(const std::string& address, Callback done) {
    QMetaObject::invokeMethod(this, [this, address, done = std::move(done)] {
        const QUrl url(QString::fromStdString(address));
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            done(platform::ImageResult{false, {}, "not a picture address: " + address});
            return;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_->get(request);
        connect(reply, &QNetworkReply::finished, this, [reply, done] {
            reply->deleteLater();
            platform::ImageResult r;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() != QNetworkReply::NoError) {
                r.error = reply->errorString().toStdString();
            } else if (status != 200) {
                r.error = "HTTP " + std::to_string(status);
            } else {
                const QByteArray bytes = reply->readAll();
                r.ok = true;
                r.bytes.assign(bytes.begin(), bytes.end());
            }
            done(std::move(r));
        });
    });
}

}  // namespace desktop
