#pragma once
// The routes' request processing (cpp-httplib's), fed one framed request from memory and
// answering into memory: the connections themselves are read and written by the listener.

#include <httplib.h>

#include <string>

namespace sandbox {

struct Peer {
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;
};

class Router : public httplib::Server {
public:
    struct Answer {
        std::string bytes;   // status line, headers and body
        bool close = false;  // the request asked for the connection to end, or could not be answered
    };
    // `request`: one whole request, as RequestReader::take() gives it. `closeAfter` answers with
    // "Connection: close".
    Answer respond(const std::string& request, const Peer& peer, bool closeAfter);
};

}  // namespace sandbox
