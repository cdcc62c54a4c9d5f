#pragma once
// Certificates for TLS tests, made once per process with the openssl tool in a temp folder:
// a CA with a server certificate it signed (subjectAltName IP:127.0.0.1 and DNS:localhost), an
// untrusted self-signed server certificate with the same names, and weak certificates the CA
// signed that a client must refuse all the same: an RSA-1024 key, a SHA-1 signature, and a name
// only in the subject's CN (kCnOnlyHost, no subjectAltName).

#include <string>

namespace testsupport {

struct TestCerts {
    std::string caFile;         // the anchor a client is given
    std::string serverCert;     // signed by caFile
    std::string serverKey;
    std::string untrustedCert;  // self-signed; no client is given it
    std::string untrustedKey;
    std::string rsa1024Cert, rsa1024Key;
    std::string sha1Cert, sha1Key;
    std::string cnOnlyCert, cnOnlyKey;
    static constexpr const char* kCnOnlyHost = "pay.farepay.test";
    bool ok = false;            // false when openssl failed; `error` then says why
    std::string error;

    static const TestCerts& shared();
};

}  // namespace testsupport
