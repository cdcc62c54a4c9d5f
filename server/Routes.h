#pragma once
#include <string>

// Maps the protocol's paths and methods onto the operations, on both listeners.

namespace httplib {
class Server;
}

namespace sandbox {

class Server;

class Routes {
public:
    // `http` serves the general, driver and taxi bases and the loopback sandbox pages; `tls`
    // serves the taxi base's one-time payment only.
    static void install(Server& server, httplib::Server& http, httplib::Server& tls);
    // The JSON body of an HTTP-level refusal (404, 413, 431…), in the envelope every base reads.
    static std::string refusalBody(int status);
};

}  // namespace sandbox
