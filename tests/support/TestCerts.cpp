#include "tests/support/TestCerts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/TempDir.h"

namespace testsupport {

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p);
    out << text;
    return static_cast<bool>(out);
}

std::string shellQuoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

const TestCerts& TestCerts::shared() {
    static std::unique_ptr<TempDir> dir;
    static const TestCerts certs = [] {
        dir = std::make_unique<TempDir>("farepay-certs");
        const auto d = dir->path();
        TestCerts c;
        c.caFile = (d / "ca.crt").string();
        c.serverCert = (d / "server.crt").string();
        c.serverKey = (d / "server.key").string();
        c.untrustedCert = (d / "untrusted.crt").string();
        c.untrustedKey = (d / "untrusted.key").string();
        const auto san = d / "san.ext";
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const bool ok =
            run("openssl req -x509 " + ec + " -keyout " + shellQuoted(d / "ca.key") + " -out " + shellQuoted(c.caFile) +
                " -days 3650 -subj '/CN=farepay test CA' -addext 'basicConstraints=critical,CA:TRUE'"
                " -addext 'keyUsage=critical,keyCertSign,cRLSign'") &&
            run("openssl req " + ec + " -keyout " + shellQuoted(c.serverKey) + " -out " + shellQuoted(d / "server.csr") +
                " -subj '/CN=localhost'") &&
            writeFile(san, "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") &&
            run("openssl x509 -req -in " + shellQuoted(d / "server.csr") + " -CA " + shellQuoted(c.caFile) + " -CAkey " +
                shellQuoted(d / "ca.key") + " -CAcreateserial -out " + shellQuoted(c.serverCert) + " -days 825 -extfile " +
                shellQuoted(san)) &&
            run("openssl req -x509 " + ec + " -keyout " + shellQuoted(c.untrustedKey) + " -out " +
                shellQuoted(c.untrustedCert) + " -days 825 -subj '/CN=localhost'"
                " -addext 'subjectAltName=IP:127.0.0.1,DNS:localhost' -addext 'extendedKeyUsage=serverAuth'");
        c.ok = ok;
        if (!ok) c.error = "openssl could not make the test certificates in " + d.string();
        return c;
    }();
    return certs;
}

}  // namespace testsupport
