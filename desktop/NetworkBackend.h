#pragma once
// What the front end asks of Qt Network, behind an interface that the network module
// (desktop/network/, loaded on first use) implements: one GET of a picture.

#include <QByteArray>
#include <QString>

#include <functional>

namespace desktop {

struct Download {
    bool ok = false;
    QByteArray bytes;
    QString error;
};

class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;
    // An http(s) GET on the main thread, following safe redirects; `done` runs there once.
    virtual void get(const QString& address, std::function<void(Download)> done) = 0;
};

// The network module, loaded on the first call; null when it cannot be (logged).
NetworkBackend* networkBackend();

}  // namespace desktop

// The module's entry point (call on the main thread).
extern "C" desktop::NetworkBackend* farepay_network_backend();
