#include "service/Endpoints.h"

#include "service/BuildSettings.h"

namespace {

// An IPv6 literal needs brackets inside an address.
std::string hostInUrl(const std::string& host) {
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
    e.tlsHost = host;
    return e;
}

Endpoints Endpoints::fromBuildSettings() {
    Endpoints e = forHost(buildsettings::ServerHost);
    e.extraCaFile = buildsettings::ExtraTrustAnchor;
    return e;
}
