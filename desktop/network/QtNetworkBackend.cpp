// The network module: QNetworkAccessManager behind desktop::NetworkBackend. Only this module links
// Qt Network; the program loads it when a picture is first loaded from an address.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "desktop/NetworkBackend.h"

namespace desktop {

namespace {

class QtNetworkBackend : public NetworkBackend {
public:
    QtNetworkBackend() { network_.setTransferTimeout(30000); }

    void get(const QString& address, std::function<void(Download)> done) override {
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
            reply->deleteLater();
            Download d;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() != QNetworkReply::NoError) {
                d.error = reply->errorString();
            } else if (status != 200) {
                d.error = QStringLiteral("HTTP %1").arg(status);
            } else {
                d.ok = true;
                d.bytes = reply->readAll();
            }
            done(std::move(d));
        });
    }

private:
    QNetworkAccessManager network_;
};

}  // namespace

}  // namespace desktop

extern "C" __attribute__((visibility("default"))) desktop::NetworkBackend* farepay_network_backend() {
    // Made on first use and kept: its manager lives on the main thread until the process ends.
    static auto* backend = new desktop::QtNetworkBackend;
    return backend;
}
