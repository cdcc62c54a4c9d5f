#pragma once
// The sandbox in-process on free ports over a folder, serving with the test CA's certificate,
// and the endpoints that reach it directly. Inline: the support library is linked before the
// server in every test executable, so its own objects may not call it.

#include <filesystem>
#include <memory>
#include <string>

#include "server/Log.h"
#include "server/Options.h"
#include "server/Server.h"
#include "service/Endpoints.h"
#include "tests/support/TestCerts.h"

namespace testsupport {

struct SandboxSetup {
    bool seedDemo = true;
    bool console = false;  // request log and outbox messages on stdout (tests that read them)
};

// The started sandbox; null with `error` when the certificates or the start failed.
inline std::unique_ptr<sandbox::Server> startSandbox(const std::filesystem::path& dataDir, std::string& error,
                                                     SandboxSetup setup = {}) {
    const auto& certs = TestCerts::shared();
    if (!certs.ok) {
        error = certs.error;
        return nullptr;
    }
    sandbox::setLogQuiet(!setup.console);
    sandbox::Options o;
    o.httpPort = 0;
    o.tlsPort = 0;
    o.dataDir = dataDir;
    o.certFile = certs.serverCert;
    o.keyFile = certs.serverKey;
    o.seedDemo = setup.seedDemo;
    o.quiet = !setup.console;
    o.printOutbox = setup.console;
    auto server = std::make_unique<sandbox::Server>(o);
    if (!server->start(error)) return nullptr;
    return server;
}

// Both bases straight to the sandbox, the test CA trusted for its TLS port.
inline Endpoints sandboxEndpoints(const sandbox::Server& server) {
    Endpoints e = Endpoints::forHost("127.0.0.1", server.httpPort(), server.tlsPort());
    e.extraCaFile = TestCerts::shared().caFile;
    return e;
}

}  // namespace testsupport
