#pragma once
// Response envelopes and the codes the application's screens test.

#include <string>

#include <nlohmann/json.hpp>

namespace sandbox {

namespace code {
inline constexpr int Ok = 1;
inline constexpr int Refused = -1;      // a well-formed request the server declines
inline constexpr int BadRequest = -2;   // missing keys, wrong types, malformed values
inline constexpr int InvalidSession = -10;  // the session sent is unknown, expired or ended
inline constexpr int NotActivated = -49;
inline constexpr int ServerError = -99;
}  // namespace code

// Driver and general bases: "ResponseCode" and "Desc".
inline nlohmann::json driverReply(int responseCode, const std::string& desc) {
    return {{"ResponseCode", responseCode}, {"Desc", desc}};
}

// Taxi bases: "Status", "Description" ("ResponseCode" is the transaction code on payments).
inline nlohmann::json taxiReply(int status, const std::string& description) {
    return {{"Status", status}, {"Description", description}};
}

inline nlohmann::json taxiRefusal(const std::string& description) {
    auto r = taxiReply(0, description);
    r["ResponseCode"] = code::Refused;
    return r;
}

// "/history" sits on the driver base but its screen reads "Description": both message keys.
inline nlohmann::json historyReply(int responseCode, const std::string& description) {
    return {{"ResponseCode", responseCode}, {"Description", description}, {"Desc", description}};
}

// Messages more than one operation gives.
namespace message {
inline const std::string BadSession = "Phiên đăng nhập không hợp lệ, vui lòng đăng nhập lại";
inline const std::string BadTransDate = "Thời gian giao dịch không hợp lệ";
}  // namespace message

// A taxi request whose session is unknown, expired or ended: a refusal with its own code.
inline nlohmann::json taxiSessionRefusal() {
    auto r = taxiReply(0, message::BadSession);
    r["ResponseCode"] = code::InvalidSession;
    return r;
}

}  // namespace sandbox
