#pragma once
// How the sandbox is started: ports, data folder, certificates, seed, published version, key.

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
    std::size_t payloadLimit = 64 * 1024;
    int threads = 128;          // per listener; each keep-alive connection holds one
    bool printOutbox = true;    // outbox messages on the console
    bool quiet = false;         // no request log (tests)
};

// Parses the options of the serve command. False with a message for anything unknown or bad.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace sandbox
