#pragma once
// The server's answer that the session a request carried is no longer valid (it expired, or a
// password change ended it): "ResponseCode" kInvalidSessionCode, on the driver base and on the
// taxi bases alike (a refusal there has "Status" 0, and a paid payment's "ResponseCode" is its
// transaction code, never negative). The message for the person is in "Desc" or "Description".

#include <cstdint>
#include <string>

#include "service/Json.h"

inline constexpr std::int64_t kInvalidSessionCode = -10;

bool isInvalidSession(const JSON& response);
// The server's words for it ("Desc" on the driver base, "Description" on the others).
std::string invalidSessionMessage(const JSON& response);
