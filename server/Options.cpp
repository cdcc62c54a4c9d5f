/*
 * Turns the serve command's arguments into an Options, reading left to right, so a repeated
 * option's last value wins. Values are stored as they are met, so after a false return options may
 * already hold the earlier ones. The certificate and key paths are checked once the loop is done,
 * since a later argument may still set them. The caller must pass an empty error: a number's
 * general message is set only when nothing more exact is there.
 */
#include "server/Options.h"

#include <charconv>

namespace sandbox {

const char* defaultCipherKey() { return FAREPAY_CIPHER_KEY; }

namespace {
// The whole text must be the number: from_chars takes no leading space or plus sign, and "80a"
// stops before the end and is refused, as are an empty text and one too large for int. out changes
// only on success.
bool toInt(const std::string& text, int low, int high, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}
}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i past the value, so the loop doesn't read it as an option; whatever follows is
        // taken, even a text starting with dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--http-port" || a == "--tls-port") {
            int port = 0;
            if (!value(v) || !toInt(v, 0, 65535, port)) {
                if (error.empty()) error = a + ": a port number 0-65535 expected";
                return false;
            }
            (a == "--http-port" ? options.httpPort : options.tlsPort) = port;
        } else if (a == "--data") {
            if (!value(v)) return false;
            options.dataDir = v;
        } else if (a == "--cert") {
            if (!value(v)) return false;
            options.certFile = v;
        } else if (a == "--key") {
            if (!value(v)) return false;
            options.keyFile = v;
        } else if (a == "--bind") {
            if (!value(v)) return false;
            options.bind = v;
        } else if (a == "--ports-file") {
            if (!value(v)) return false;
            options.portsFile = v;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (v != "demo") {
                error = "--seed: only \"demo\" is known";
                return false;
            }
            options.seedDemo = true;
        } else if (a == "--version-ios") {
            if (!value(v) || !toInt(v, 0, 1'000'000, options.versionIos)) {
                if (error.empty()) error = "--version-ios: a whole number expected";
                return false;
            }
        } else if (a == "--cipher-key") {
            if (!value(v)) return false;
            if (v.size() < 24) {
                error = "--cipher-key: at least 24 bytes expected";
                return false;
            }
            options.cipherKey = v;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (options.certFile.empty() || options.keyFile.empty()) {
        error = "the TLS listener needs --cert and --key";
        return false;
    }
    return true;
}

}  // namespace sandbox
