#pragma once
// Certificates for TLS tests, made once per process with the openssl tool in a temp folder:
// a CA with a server certificate it signed (subjectAltName IP:127.0.0.1 and DNS:localhost), and
// an untrusted self-signed server certificate with the same names.

#include <string>

namespace testsupport {

struct TestCerts {
    std::string caFile;         // the anchor a client is given
    std::string serverCert;     // signed by caFile
    std::string serverKey;
    std::string untrustedCert;  // self-signed; no client is given it
    std::string untrustedKey;
    bool ok = false;            // false when openssl failed; `error` then says why
    std::string error;

    static const TestCerts& shared();
};

}  // namespace testsupport
