#pragma once
// The one client of the payment server. Each operation builds its JSON body from its arguments,
// the clock and the session fields, posts it through one of five request helpers and hands the
// outcome to the caller's CompletionHandler: exactly once, on the main queue, later.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/Encryption.h"
#include "service/Endpoints.h"
#include "service/Error.h"
#include "service/Json.h"
#include "service/SettingsStore.h"

// (error, response): success gives (no error, response); a failure (error, no response); a
// successful empty body neither.
using CompletionHandler = std::function<void(const std::optional<Error>& error, const std::optional<JSON>& response)>;
using Text = std::optional<std::string>;  // an absent value ends a request body

class HttpTransport;  // service/HttpTransport.h

// Whether a request may go out more than once without the user asking: libcurl sends a request
// again by itself when a kept-alive connection closes before any answer. A request the server
// acts on (a charge, a registration, an activation, a password reset or change) may already have
// been acted on by then, and is sent at most once; a read may be repeated.
enum class Delivery { AtMostOnce, MayRepeat };

class BackendManager : public std::enable_shared_from_this<BackendManager> {
public:
    // The single instance, created on first call (exactly once, even when first calls race) from
    // the build settings and the standard settings store.
    static std::shared_ptr<BackendManager> ShareInstance();
    // Tests and the front end: installs the instance the next ShareInstance() calls return.
    static void setShareInstance(std::shared_ptr<BackendManager> instance);
    // Requests of every instance whose completion has not run yet (any thread).
    static std::size_t requestsInFlight();

    BackendManager(Endpoints endpoints, std::shared_ptr<SettingsStore> prefs);
    ~BackendManager();
    BackendManager(const BackendManager&) = delete;
    BackendManager& operator=(const BackendManager&) = delete;

    // Request helpers: base address + path. GET puts parameters into the query string and may be
    // repeated; a POST is sent at most once unless its operation says it is a read.
    void requestPostWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                            Delivery delivery = Delivery::AtMostOnce);
    void requestGetWithUrl(const std::string& path, const JSON& data, CompletionHandler handler);
    void requestPostCustomerWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                                    Delivery delivery = Delivery::AtMostOnce);
    void requestPostOneTimeWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                                   Delivery delivery = Delivery::AtMostOnce);
    void requestGetVersionWithUrl(const std::string& path, const JSON& data, CompletionHandler handler);

    void checkVersionWithCompletionHandler(CompletionHandler handler);

    // Account operations (driver base).
    void loginWithCompletionHandler(Text accountName, Text password, CompletionHandler handler);
    void registerWithCompletionHandler(Text accountName, Text password, Text fullName, Text email, Text passport,
                                       CompletionHandler handler);
    void verifyCodeWithCompletionHandler(Text accountName, Text verifyCode, CompletionHandler handler);
    void resetPasswordWithCompletionHandler(Text accountName, Text otp, Text newPassword, CompletionHandler handler);
    void getAccountWithCompletionHandler(Text accountName, CompletionHandler handler);
    void resendActiveCodeWithCompletionHandler(Text accountName, CompletionHandler handler);
    void checkAccountWithCompletionHandler(Text accountName, CompletionHandler handler);
    void changePasswordWithCompletionHandler(Text password, Text newPass, Text otp, CompletionHandler handler);

    // Payment and history operations.
    void getHistoryWithCompletionHandler(Text userName, Text fromDate, Text toDate, Text transid,
                                         CompletionHandler handler);
    void getUserNameFromSerialWithCompletionHandler(Text serial, CompletionHandler handler);
    void loginCustomerWithCompletionHandler(Text accountName, Text password, Text location, CompletionHandler handler);
    void paymentCustomerWithCompletionHandler(Text accountName, Text accessToken, Text amount, Text description,
                                              Text cardSerial, CompletionHandler handler);
    void paymentOneTimeWithCompletionHandler(Text paymentInfo, std::int32_t amount, Text description,
                                             Text distributorcode, Text appOS, Text securetype,
                                             CompletionHandler handler);

    // Stores the session values of a login response (service/Session.h) and reloads the session
    // fields, `account` from "AccountName" among them.
    void updateLoginInfo(const JSON& response);

    // Session fields (absent until received).
    Text accountID, passwordKey, sessionKey, account, mscode;
    std::shared_ptr<SettingsStore> prefs;

    Encryption& encryption() { return encryption_; }
    const Endpoints& endpoints() const { return endpoints_; }

private:
    enum class Base { General, Driver, Taxi, TaxiTls };
    void request(Base base, bool post, const std::string& path, const JSON& data, CompletionHandler handler,
                 Delivery delivery);
    // The shared request settings: every later request carries "Content-Type: application/json".
    void setJsonContentType();
    // Delivers an error for a call that is not sent (later, on the main queue, like any answer).
    static void refuse(CompletionHandler handler, std::string description);
    void loadSession();

    Endpoints endpoints_;
    Encryption encryption_;
    std::unique_ptr<HttpTransport> transport_;
};
