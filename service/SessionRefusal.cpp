/*
 * Recognises a refused session by its numeric response code and picks its message, using
 * "Description" when "Desc" is empty.
 */
#include "service/SessionRefusal.h"

#include "service/IntegerValue.h"

bool isInvalidSession(const JSON& response) {
    return response.is_object() && integerValue(response, "ResponseCode") == kInvalidSessionCode;
}

std::string invalidSessionMessage(const JSON& response) {
    auto message = textValue(response, "Desc");
    return message.empty() ? textValue(response, "Description") : message;
}
