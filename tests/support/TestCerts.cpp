/*
 * Builds a set of TLS certificates by running the openssl command line tool, once per process, and
 * hands out the same result to every caller. shared() makes a CA first, then a server certificate
 * signed by it, a self-signed one, and three weak ones signed by the same CA. Each step runs only
 * if those before it succeeded, and the outcome is kept in ok and error, so callers should check
 * ok before using the paths.
 */
#include "tests/support/TestCerts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/TempDir.h"

namespace testsupport {

namespace {

// Runs the openssl tool with the given arguments; paths are single-quoted for the shell.
struct Arg {
    // Both constructors are implicit so that one list can mix text and paths. Text goes to the
    // shell as it is, so one piece may hold several options with their own quotes.
    Arg(const char* text) : value(text) {}
    // The quotes keep a path with spaces together as one argument.
    Arg(const std::filesystem::path& path) {
        value.push_back('\'');
        value.append(path.native());
        value.push_back('\'');
    }
    std::string value;
};

bool openssl(std::initializer_list<Arg> args) {
    std::string command = "openssl";
    for (const auto& a : args) {
        command.push_back(' ');
        command.append(a.value);
    }
    command.append(" >/dev/null 2>&1");
    // The result is 0 only when the shell ran and openssl itself reported success; its output is
    // discarded.
    return std::system(command.c_str()) == 0;
}

bool writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p);
    out << text;
    return static_cast<bool>(out);
}

// A P-256 key, left unencrypted by -nodes so that a server can load it without a passphrase.
constexpr const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

}  // namespace

const TestCerts& TestCerts::shared() {
    // Static, so that the folder object outlives the initializer below, which returns only paths
    // into it.
    static std::unique_ptr<TempDir> dir;
    // The language runs this initializer once, even with several threads calling; a failed result
    // is kept too and not retried.
    static const TestCerts certs = [] {
        dir = std::make_unique<TempDir>("farepay-certs");
        const std::filesystem::path d = dir->path();
        const auto ca = d / "ca.crt", caKey = d / "ca.key", csr = d / "server.csr", san = d / "san.ext";
        const auto server = d / "server.crt", serverKey = d / "server.key";
        const auto untrusted = d / "untrusted.crt", untrustedKey = d / "untrusted.key";
        TestCerts c;
        c.caFile = ca.string();
        c.serverCert = server.string();
        c.serverKey = serverKey.string();
        c.untrustedCert = untrusted.string();
        c.untrustedKey = untrustedKey.string();
        // The order matters: signing needs the CA's files, the request and the extension file. The
        // names come from that file because x509 does not copy extensions from the request by
        // default.
        c.ok = openssl({"req -x509", kNewKey, "-keyout", caKey, "-out", ca, "-days 3650 -subj '/CN=farepay test CA'",
                        "-addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'"}) &&
               openssl({"req", kNewKey, "-keyout", serverKey, "-out", csr, "-subj '/CN=localhost'"}) &&
               writeFile(san, "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") &&
               openssl({"x509 -req -in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial -out", server,
                        "-days 825 -extfile", san}) &&
               openssl({"req -x509", kNewKey, "-keyout", untrustedKey, "-out", untrusted,
                        "-days 825 -subj '/CN=localhost' -addext 'subjectAltName=IP:127.0.0.1,DNS:localhost'",
                        "-addext 'extendedKeyUsage=serverAuth'"});
        // Signed by the CA with the same names as the good certificate, each weak in one way.
        const auto weak = [&](const char* name, const char* newKey, const char* digest, const char* subject,
                              const char* extensions, std::string& cert, std::string& key) {
            const auto k = d / (std::string(name) + ".key"), r = d / (std::string(name) + ".csr");
            const auto x = d / (std::string(name) + ".crt"), e = d / (std::string(name) + ".ext");
            // The paths are stored before openssl runs, so a filled path does not prove that the
            // file exists.
            cert = x.string();
            key = k.string();
            // The digest belongs to the signing step, since the CA's signature is what ends up in
            // the certificate.
            return openssl({"req", newKey, "-keyout", k, "-out", r, subject}) && writeFile(e, extensions) &&
                   openssl({"x509 -req -in", r, "-CA", ca, "-CAkey", caKey, "-CAcreateserial -out", x, digest,
                            "-days 825 -extfile", e});
        };
        const std::string cnOnlySubject = std::string("-subj '/CN=") + kCnOnlyHost + "'";
        // If the basic set failed, the weak ones are not tried and their paths stay empty.
        c.ok = c.ok &&
               weak("rsa1024", "-newkey rsa:1024 -nodes", "-sha256", "-subj '/CN=localhost'",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n", c.rsa1024Cert,
                    c.rsa1024Key) &&
               weak("sha1", kNewKey, "-sha1", "-subj '/CN=localhost'",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n", c.sha1Cert, c.sha1Key) &&
               weak("cn-only", kNewKey, "-sha256", cnOnlySubject.c_str(), "extendedKeyUsage=serverAuth\n", c.cnOnlyCert,
                    c.cnOnlyKey);
        if (!c.ok) c.error = "openssl could not make the test certificates in " + d.string();
        return c;
    }();
    return certs;
}

}  // namespace testsupport
