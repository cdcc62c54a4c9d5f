#pragma once
// How the sandbox is started: ports, data folder, certificates, seed, published version, key.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace sandbox {

// The key text shared with the application (the CipherKey build setting).
const char* defaultCipherKey();

struct Options {
    std::string bind = "127.0.0.1";
    int httpPort = 42358;  // 0: any free port
    int tlsPort = 11444;   // 0: any free port
    std::filesystem::path dataDir = "var/sandbox";
    std::filesystem::path certFile = "var/certs/server.crt";  // made by `make certs`
    std::filesystem::path keyFile = "var/certs/server.key";
    std::filesystem::path portsFile;  // written once both listeners are bound
    bool seedDemo = false;
    int versionIos = 2;
    std::string cipherKey = defaultCipherKey();
    std::size_t payloadLimit = 64 * 1024;  // a request's body, however it is framed
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaderCount = 64;
    // A request's line and headers must arrive within `headDeadline` of its first byte (a TLS
    // handshake within it of the accept), the whole request within `requestDeadline`.
    std::chrono::milliseconds headDeadline{5000};
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds idleTimeout{5000};  // a kept-alive connection between requests
    // An answer's client may take this long without reading before it is dropped.
    std::chrono::milliseconds writeDeadline{10000};
    std::size_t maxConnections = 8192;            // per listener; the longest idle go first
    int threads = 16;           // workers per listener, running complete requests only
    bool printOutbox = true;    // outbox messages on the console
    bool quiet = false;         // no request log (tests)
};

// Parses the options of the serve command. False with a message for anything unknown or bad.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace sandbox
