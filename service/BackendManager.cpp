/*
 * Turns each client operation into a JSON body and sends it to one of four base addresses through
 * a transport the instance owns. An operation converts or checks its arguments, fills a Body and
 * calls a request helper, which picks the base and HTTP method and ends in request(); a call that
 * cannot be sent goes to refuse() instead. Session fields are read from the settings store at
 * construction, replaced by updateLoginInfo() and used by later password, history and payment
 * calls, so a login response has to be stored before those. A mutex-guarded holder keeps the
 * shared instance, and an atomic counter follows requests across all instances.
 */
#include "service/BackendManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "platform/Environment.h"
#include "platform/MainQueue.h"
#include "platform/Text.h"
#include "service/HttpTransport.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"
#include "service/Session.h"

namespace {

// The single instance and its once-only guard. Replacing the instance with null re-arms the
// guard, so a test can watch the first creation again.
struct Shared {
    // Guards both fields below. It is not recursive and the creating lambda locks it, so
    // ShareInstance must release it before call_once.
    std::mutex mutex;
    // A once_flag can be neither reset nor copied, so re-arming means putting a new one here.
    // Shared ownership keeps the old flag alive for a thread still waiting on it.
    std::shared_ptr<std::once_flag> once = std::make_shared<std::once_flag>();
    std::shared_ptr<BackendManager> instance;
};
// A function-local static is built on first use, and safely when threads race, so callers do not
// depend on the initialisation order of globals.
Shared& shared() {
    static Shared s;
    return s;
}

// Builds a request body in order and stops at the first absent value.
class Body {
public:
    // An absent value closes the body for good: later calls are ignored even when their values are
    // present. An empty string counts as present. With no otp, for example, changePassword sends
    // AccountID, Password, PasswordNew and TransDate, but neither Otp nor the two keys after it.
    Body& text(const char* key, const Text& value) {
        if (open_) {
            if (value) json_[key] = *value;
            else open_ = false;
        }
        return *this;
    }
    // A number cannot be absent, so it never closes the body, but it is still skipped once an
    // earlier text has closed it.
    Body& number(const char* key, std::int32_t value) {
        if (open_) json_[key] = value;
        return *this;
    }
    const JSON& json() const { return json_; }

private:
    // Starts as an object, so a body whose very first value is absent is sent as {} and not as
    // null.
    JSON json_ = JSON::object();
    bool open_ = true;
};

// Twelve digits, two each for year, month, day, hour, minute and second: a request made at
// 14:07:09 ends in 140709.
std::string transDate() { return InputRules::dateString(platform::wallNow(), "yyMMddHHmmss"); }

// A request from its sending until its completion has run (or been dropped with the queue it
// was posted to): the completion's last copy ends it.
std::atomic<std::size_t> requestsOut{0};
struct RequestTicket {
    RequestTicket() { ++requestsOut; }
    ~RequestTicket() { --requestsOut; }
    // A copy would count down twice after counting up once, and the unsigned counter would wrap to
    // a huge value.
    RequestTicket(const RequestTicket&) = delete;
    RequestTicket& operator=(const RequestTicket&) = delete;
};

}  // namespace

// Returns the installed instance at once if there is one. Otherwise the callers meet at the
// once-flag, one of them builds the instance, and each reads the result back under the lock.
std::shared_ptr<BackendManager> BackendManager::ShareInstance() {
    auto& s = shared();
    std::shared_ptr<std::once_flag> once;
    {
        std::lock_guard lock(s.mutex);
        if (s.instance) return s.instance;
        // Taking a share of the flag lets setShareInstance(nullptr) replace it while this thread
        // is between the lock and call_once.
        once = s.once;
    }
    std::call_once(*once, [&s] {
        // Built without holding the mutex, so loading settings and setting up the transport do not
        // block other users of the holder.
        auto created = std::make_shared<BackendManager>(Endpoints::fromBuildSettings(),
                                                        SettingsStore::standardUserDefaults());
        std::lock_guard lock(s.mutex);
        // An instance installed by setShareInstance during the build wins, and the one just built
        // is dropped. The lock is declared after `created`, so it is released before that
        // destructor runs.
        if (!s.instance) s.instance = std::move(created);
    });
    std::lock_guard lock(s.mutex);
    return s.instance;
}

std::size_t BackendManager::requestsInFlight() { return requestsOut; }

void BackendManager::setShareInstance(std::shared_ptr<BackendManager> instance) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // Without a fresh flag, call_once would skip the creation after a reset and ShareInstance
    // would return null. Installing a real instance leaves the flag alone, since the early return
    // makes it irrelevant.
    if (!instance) s.once = std::make_shared<std::once_flag>();
    s.instance = std::move(instance);
}

// The transport is built from the member endpoints_, not from the parameter, which has been moved
// from by then. This relies on endpoints_ being declared before transport_ in the class.
BackendManager::BackendManager(Endpoints endpoints, std::shared_ptr<SettingsStore> store)
    : prefs(std::move(store)), endpoints_(std::move(endpoints)), transport_(std::make_unique<HttpTransport>(endpoints_)) {
    loadSession();
    // Set once here for the life of the transport, whereas the operations set Content-Type again
    // before each send.
    transport_->setValueForHTTPHeaderField("application/json, text/json, text/javascript", "Accept");
    setJsonContentType();
}

// The transport waits for requests still in flight and delivers them before it goes.
BackendManager::~BackendManager() = default;

// Without a store the session fields simply stay absent, and a body that needs one of them ends at
// that point.
void BackendManager::loadSession() {
    if (!prefs) return;
    auto f = session::load(*prefs, session::defaultCredentials());
    accountID = f.accountID;
    passwordKey = f.passwordKey;
    sessionKey = f.sessionKey;
    mscode = f.mscode;
}

// Login operations do not call this themselves: they only hand the response to their handler, and
// the caller passes it on here. Without a store the response is ignored.
void BackendManager::updateLoginInfo(const JSON& response) {
    if (!prefs) return;
    auto f = session::storeLoginResponse(*prefs, session::defaultCredentials(), response);
    accountID = f.accountID;
    passwordKey = f.passwordKey;
    sessionKey = f.sessionKey;
    // Read back from the store, not from the returned fields, so it has to follow
    // storeLoginResponse.
    account = session::setting::accountName.get(*prefs);
    mscode = f.mscode;
}

void BackendManager::setJsonContentType() { transport_->setValueForHTTPHeaderField("application/json", "Content-Type"); }

// Posting to the queue means the handler does not run inside the operation that was refused, so
// callers see the same order of events as for a sent request. No ticket is made, so refusals do
// not show in requestsInFlight().
void BackendManager::refuse(CompletionHandler handler, std::string description) {
    Error e;
    e.domain = kRequestErrorDomain;
    e.code = -1;
    e.localizedDescription = std::move(description);
    platform::mainQueue().post([handler = std::move(handler), e = std::move(e)] {
        // Calling an empty std::function throws, so a caller that passes no handler is allowed for
        // here and in request().
        if (handler) handler(e, std::nullopt);
    });
}

// The common end of the request helpers. For a POST `data` becomes the body; for a GET it becomes
// the query string and the body stays empty.
void BackendManager::request(Base base, bool post, const std::string& path, const JSON& data,
                             CompletionHandler handler, Delivery delivery) {
    // Starts on a valid address, so the pointer can be dereferenced whatever the switch does.
    const std::string* root = &endpoints_.driver;
    switch (base) {
        case Base::General: root = &endpoints_.general; break;
        case Base::Driver: root = &endpoints_.driver; break;
        case Base::Taxi: root = &endpoints_.taxi; break;
        case Base::TaxiTls: root = &endpoints_.taxiTls; break;
    }
    std::string url = *root + path;
    std::string body;
    if (post) {
        try {
            // An indent of -1 gives compact, single-line JSON; the strict handler makes invalid
            // UTF-8 throw.
            body = data.dump(-1, ' ', false, JSON::error_handler_t::strict);
        } catch (const JSON::exception&) {
            // A text that is not UTF-8 cannot travel as JSON; replacing it would alter the value.
            refuse(std::move(handler), "Không gửi được yêu cầu: dữ liệu có ký tự không hợp lệ.");
            return;
        }
    } else if (auto query = HttpTransport::queryString(data); !query.empty()) {
        // Extends a query already in the URL: with a=1, "/list" becomes "/list?a=1" and
        // "/list?b=2" becomes "/list?b=2&a=1". An empty query leaves the URL as it is.
        url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    }
    // The ticket counts the request before send() is entered and counts it out when the last copy
    // of this closure is destroyed, even if the closure never ran. It sits in a shared_ptr because
    // std::function needs a copyable callable and a ticket is not copyable.
    transport_->send(post ? HttpTransport::Method::Post : HttpTransport::Method::Get, url, std::move(body),
                     [handler = std::move(handler), ticket = std::make_shared<RequestTicket>()](HttpResult result) {
                         if (handler) handler(result.error, result.response);
                     },
                     delivery == Delivery::AtMostOnce);
}

void BackendManager::requestPostWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                                        Delivery delivery) {
    request(Base::Driver, true, path, data, std::move(handler), delivery);
}
// GET helpers take no delivery argument: they are fixed as repeatable, so a path that changes
// something on the server does not belong here.
void BackendManager::requestGetWithUrl(const std::string& path, const JSON& data, CompletionHandler handler) {
    request(Base::Driver, false, path, data, std::move(handler), Delivery::MayRepeat);
}
void BackendManager::requestPostCustomerWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                                                Delivery delivery) {
    request(Base::Taxi, true, path, data, std::move(handler), delivery);
}
// The only helper that uses the TLS base; the one-time payment goes through it.
void BackendManager::requestPostOneTimeWithUrl(const std::string& path, const JSON& data, CompletionHandler handler,
                                               Delivery delivery) {
    request(Base::TaxiTls, true, path, data, std::move(handler), delivery);
}
void BackendManager::requestGetVersionWithUrl(const std::string& path, const JSON& data, CompletionHandler handler) {
    request(Base::General, false, path, data, std::move(handler), Delivery::MayRepeat);
}

void BackendManager::checkVersionWithCompletionHandler(CompletionHandler handler) {
    setJsonContentType();
    // There are no parameters to send, so the JSON passed is a null value.
    requestGetVersionWithUrl("/version", JSON(), std::move(handler));
}

// Account operations ----------------------------------------------------------------------------

void BackendManager::loginWithCompletionHandler(Text accountName, Text password, CompletionHandler handler) {
    // The test keeps an absent password absent, where dereferencing it would be undefined; the
    // body then holds AccountName alone. The digest is lower-cased here and in loginCustomer,
    // while register sends it as md5 returns it.
    Text hash = password ? Text(platform::asciiLower(encryption_.md5(*password))) : Text();
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("Password", hash).text("TransDate", transDate());
    requestPostWithUrl("/login", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::registerWithCompletionHandler(Text accountName, Text password, Text fullName, Text email,
                                                   Text passport, CompletionHandler handler) {
    Text hash = password ? Text(encryption_.md5(*password)) : Text();
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("Password", hash).text("TransDate", transDate());
    // The order matters when values are missing: without FullName, neither Email nor Passport is
    // sent.
    b.text("FullName", fullName).text("Email", email).text("Passport", passport);
    requestPostWithUrl("/register", b.json(), std::move(handler));
}

void BackendManager::verifyCodeWithCompletionHandler(Text accountName, Text verifyCode, CompletionHandler handler) {
    // One digest over both texts joined, name first: "0123" and "77" are hashed as "012377". If
    // either is absent, no VerifyCode is sent.
    Text code = accountName && verifyCode ? Text(encryption_.md5(*accountName + *verifyCode)) : Text();
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("VerifyCode", code).text("TransDate", transDate());
    requestPostWithUrl("/activate", b.json(), std::move(handler));
}

void BackendManager::resetPasswordWithCompletionHandler(Text accountName, Text otp, Text newPassword,
                                                        CompletionHandler handler) {
    // A new password goes through doCipher, as in changePassword, and not through the md5 digest
    // used by login and register.
    Text cipher = newPassword ? Text(encryption_.doCipher(*newPassword, 0)) : Text();
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("Otp", otp).text("NewPassword", cipher);
    requestPostWithUrl("/reset", b.json(), std::move(handler));
}

void BackendManager::getAccountWithCompletionHandler(Text accountName, CompletionHandler handler) {
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("TransDate", transDate());
    requestPostWithUrl("/getaccount", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::resendActiveCodeWithCompletionHandler(Text accountName, CompletionHandler handler) {
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName);
    // Marked repeatable explicitly, because the POST helpers default to at most once; the body
    // carries no TransDate.
    requestPostWithUrl("/resendactivecode", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::checkAccountWithCompletionHandler(Text accountName, CompletionHandler handler) {
    setJsonContentType();
    Body b;
    b.text("AccountName", accountName).text("TransDate", transDate());
    requestPostWithUrl("/checkaccount", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::changePasswordWithCompletionHandler(Text password, Text newPass, Text otp,
                                                         CompletionHandler handler) {
    // The protocol carries the identifier as a 32-bit integer; a wrapped value would name another account.
    const auto id = toInt32(integerFromText(accountID.value_or("")));
    // Checked before anything is ciphered or sent, so a refusal has no effect beyond the handler
    // call.
    if (!id) {
        refuse(std::move(handler), "Không gửi được yêu cầu: mã tài khoản không hợp lệ. Vui lòng đăng nhập lại.");
        return;
    }
    Text current = password ? Text(encryption_.doCipher(*password, 0)) : Text();
    Text next = newPass ? Text(encryption_.doCipher(*newPass, 0)) : Text();
    setJsonContentType();
    Body b;
    b.number("AccountID", *id).text("Password", current).text("PasswordNew", next).text("TransDate", transDate());
    // Both keys come from the session fields, not from the caller, so they need a stored login.
    // They follow Otp, so an absent Otp leaves them out too.
    b.text("Otp", otp).text("PasswordKey", passwordKey).text("SessionKey", sessionKey);
    requestPostWithUrl("/changepass", b.json(), std::move(handler));
}

// Payment and history operations ----------------------------------------------------------------

void BackendManager::getHistoryWithCompletionHandler(Text userName, Text fromDate, Text toDate, Text transid,
                                                     CompletionHandler handler) {
    setJsonContentType();
    Body b;
    // mscode comes first and is a session field: without it the body is {} whatever dates the
    // caller gave.
    b.text("mscode", mscode).text("SaleAccount", account).text("Username", userName);
    b.text("FromDate", fromDate).text("ToDate", toDate).text("Transid", transid);
    requestPostWithUrl("/history", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::getUserNameFromSerialWithCompletionHandler(Text serial, CompletionHandler handler) {
    setJsonContentType();
    Body b;
    b.text("mscode", mscode).text("serial", serial);
    requestPostCustomerWithUrl("/checkaccountinfo", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::loginCustomerWithCompletionHandler(Text accountName, Text password, Text location,
                                                        CompletionHandler handler) {
    Text hash = password ? Text(platform::asciiLower(encryption_.md5(*password))) : Text();
    setJsonContentType();
    Body b;
    // mscode identifies the session already held by this client, while the name and password are
    // the arguments of this call; the response does not change the session fields here.
    b.text("mscode", mscode).text("AccountName", accountName).text("Password", hash).text("Location", location);
    requestPostCustomerWithUrl("/login", b.json(), std::move(handler), Delivery::MayRepeat);
}

void BackendManager::paymentCustomerWithCompletionHandler(Text accountName, Text accessToken, Text amount,
                                                          Text description, Text cardSerial,
                                                          CompletionHandler handler) {
    // The amount is the run of digits the text begins with: a blank or a sign reads as 0, so no
    // negative amount is ever sent. A fare beyond 32 bits would reach the server wrapped into
    // another amount.
    const auto value = toInt32(integerFromLeadingDigits(amount.value_or("")));
    // An absent amount was read as empty text. "50000" passes as 50000, while "3000000000" exceeds
    // 2147483647 and is refused before any request exists.
    if (!value) {
        refuse(std::move(handler), "Không gửi được thanh toán: số tiền vượt quá giới hạn cho phép.");
        return;
    }
    setJsonContentType();
    Body b;
    b.text("mscode", mscode).text("AccountName", accountName).text("AccessToken", accessToken);
    // Amount is written before the optional texts, so a missing Description still leaves it in the
    // body, but drops SaleAccount and CardSeri.
    b.number("Amount", *value).text("Description", description).text("SaleAccount", account);
    b.text("CardSeri", cardSerial);
    // No delivery argument, so the default applies and the charge is sent at most once.
    requestPostCustomerWithUrl("/payment", b.json(), std::move(handler));
}

void BackendManager::paymentOneTimeWithCompletionHandler(Text paymentInfo, std::int32_t amount, Text description,
                                                         Text distributorcode, Text appOS, Text securetype,
                                                         CompletionHandler handler) {
    setJsonContentType();
    Body b;
    // The amount already arrives as a 32-bit integer, so the text conversion and range check of
    // paymentCustomer are not needed. It follows two texts, and an absent PaymentInfo or mscode
    // leaves it out.
    b.text("PaymentInfo", paymentInfo).text("mscode", mscode).number("Amount", amount);
    b.text("Description", description).text("SaleAccount", account).text("Distributorcode", distributorcode);
    b.text("AppOS", appOS).text("securetype", securetype);
    requestPostOneTimeWithUrl("/paymentqrontime", b.json(), std::move(handler));
}
