/*
 * Builds the server's base addresses from one host and two ports, and turns the trust anchor
 * setting into a file path.
 */
#include "service/Endpoints.h"

#include <filesystem>

#include "platform/DataHome.h"
#include "service/BuildSettings.h"

namespace {

// An IPv6 literal needs brackets inside an address.
std::string hostInUrl(const std::string& host) {
    // "::1" becomes "[::1]", which keeps the port's colon distinct; a host already in brackets
    // passes unchanged.
    if (host.find(':') != std::string::npos && (host.empty() || host.front() != '['))
        return "[" + host + "]";
    return host;
}

}  // namespace

Endpoints Endpoints::forHost(const std::string& host, int httpPort, int tlsPort) {
    const std::string h = hostInUrl(host);
    const std::string http = "http://" + h + ":" + std::to_string(httpPort);
    const std::string https = "https://" + h + ":" + std::to_string(tlsPort);
    Endpoints e;
    e.general = http + "/Mavrin/api/general";
    e.driver = http + "/Mavrin/api/driver";
    e.taxi = http + "/Mavrin/api/taxi";
    e.taxiTls = https + "/Mavrin/api/taxi";
    // The host as given, without the brackets added for addresses.
    e.tlsHost = host;
    return e;
}

std::string Endpoints::trustAnchorFile(const std::string& setting) {
    const std::filesystem::path path(setting);
    if (setting.empty() || path.is_absolute()) return setting;
    const std::filesystem::path home = platform::userDataHome();
    // Without a known data folder the setting stays relative, and so depends on the working
    // directory.
    return home.empty() ? setting : (home / path).string();
}

Endpoints Endpoints::fromBuildSettings() {
    Endpoints e = forHost(buildsettings::ServerHost);
    e.extraCaFile = trustAnchorFile(buildsettings::ExtraTrustAnchor);
    return e;
}
