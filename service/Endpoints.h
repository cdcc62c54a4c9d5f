#pragma once
// The base addresses of the payment server and the transport's settings, as one value. The
// application builds it from the build settings; tests point it at a server on free ports.

#include <chrono>
#include <string>
#include <vector>

struct Endpoints {
    std::string general;  // http://HOST:42358/Mavrin/api/general
    std::string driver;   // http://HOST:42358/Mavrin/api/driver
    std::string taxi;     // http://HOST:42358/Mavrin/api/taxi
    std::string taxiTls;  // https://HOST:11444/Mavrin/api/taxi
    // Extra trust anchor (a CA file) for TLS besides the system's store; empty: system store only.
    std::string extraCaFile;
    // Host name the TLS certificate must name (the ServerHost setting).
    std::string tlsHost;
    std::chrono::milliseconds timeout{60000};
    // curl's "HOST:PORT:ADDRESS" entries, so tests can check host-name validation on loopback.
    std::vector<std::string> resolve;

    static Endpoints forHost(const std::string& host, int httpPort = 42358, int tlsPort = 11444);
    // ServerHost with the protocol's fixed ports and ExtraTrustAnchor.
    static Endpoints fromBuildSettings();
    // The file an ExtraTrustAnchor setting names: an absolute path as it stands, a relative one
    // under the user's data folder (where a per-user local server keeps its CA); empty: none.
    static std::string trustAnchorFile(const std::string& setting);
};
