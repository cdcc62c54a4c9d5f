#pragma once
// The floor every TLS connection of the transport stands on, whatever the system's OpenSSL
// configuration allows: TLS 1.2 or later, OpenSSL security level 2 or higher (RSA and DH keys of
// 2048 bits and more, no SHA-1 signatures), and the server's name found in its certificate's
// subjectAltName (a name only in the subject's CN does not count). Applied to curl's OpenSSL
// context of each new connection, before its handshake. libssl's entry points are opened by name:
// curl has loaded the library already.

#include <string>

class TlsFloor {
public:
    static constexpr const char* kLibraryFile = "libssl.so.3";
    static constexpr int kMinSecurityLevel = 2;

    // Resolves libssl's entry points; false, with `error`, where they cannot be (TLS is then refused).
    bool open(std::string& error);
    bool isOpen() const { return api_ != nullptr; }
    // Raises `sslContext` (an SSL_CTX*) to the floor and has it check `peer`, a host name or an IP
    // address, against the certificate's subjectAltName only. False when any step failed.
    bool apply(void* sslContext, const std::string& peer) const;

    struct Library;

private:
    const Library* api_ = nullptr;
};
