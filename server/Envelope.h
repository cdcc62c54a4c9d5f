#pragma once
// Response envelopes and the codes the application's screens test.

#include <string>

#include <nlohmann/json.hpp>

namespace sandbox {

namespace code {
inline constexpr int Ok = 1;
inline constexpr int Refused = -1;      // a well-formed request the server declines
inline constexpr int BadRequest = -2;   // missing keys, wrong types, malformed values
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

}  // namespace sandbox
