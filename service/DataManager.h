#pragma once
// A second process-wide holder of three session texts, each "" until set. Requests never read
// it: the session values they send are BackendManager's.

#include <memory>
#include <string>

class DataManager {
public:
    // The single instance, created on first use under a lock of the class.
    static std::shared_ptr<DataManager> ShareInstance();
    // Tests: the instance later ShareInstance() calls return (null: create a new one on next use).
    static void setShareInstance(std::shared_ptr<DataManager> instance);

    const std::string& accountID() const { return accountID_; }
    const std::string& sessionKey() const { return sessionKey_; }
    const std::string& passwordKey() const { return passwordKey_; }
    void setAccountID(std::string value) { accountID_ = std::move(value); }
    void setSessionKey(std::string value) { sessionKey_ = std::move(value); }
    void setPasswordKey(std::string value) { passwordKey_ = std::move(value); }

private:
    std::string accountID_;
    std::string sessionKey_;
    std::string passwordKey_;
};
