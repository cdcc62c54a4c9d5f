#pragma once
// Starts the sandbox in-process on free ports with a fresh data folder and the test CA, and
// talks to it the way the application does.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Server.h"

namespace sandboxtest {

using nlohmann::json;

// A temporary folder removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// The CA and server certificate of scripts/make-certs.sh, made once per test process.
const std::filesystem::path& certDir();

std::string md5Lower(const std::string& text);
std::string md5Upper(const std::string& text);
// Triple-DES ECB PKCS#7 in Base64 under the first 24 bytes of the key, as the client ciphers.
std::string cipher(const std::string& text, const std::string& key = sandbox::defaultCipherKey());
// "yyMMddHHmmss" of now.
std::string transDate();

struct SessionValues {
    long long accountId = 0;
    std::string passwordKey, sessionKey, mscode, account;
};

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void adjust(sandbox::Options&) {}

    json post(const std::string& path, const json& body);                // plain HTTP
    httplib::Result postRaw(const std::string& path, const std::string& body,
                            const std::string& type = "application/json");
    json postTls(const std::string& path, const json& body);             // TLS listener
    httplib::Client& http() { return *http_; }
    httplib::SSLClient& https() { return *https_; }

    // The demo driver signed in.
    SessionValues loginDemo();
    // Registers and activates a new driver account; returns its phone.
    std::string registerAndActivate(const std::string& phone, const std::string& password);
    std::string lastOutboxCode(const std::string& phone, const std::string& kind);

    TempDir dir_;
    std::unique_ptr<sandbox::Server> server_;
    std::unique_ptr<httplib::Client> http_;
    std::unique_ptr<httplib::SSLClient> https_;
};

}  // namespace sandboxtest
