#include "server/Body.h"

#include <limits>

namespace sandbox {

std::optional<Body> Body::parse(std::string_view text, std::string& error) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        error = "Dữ liệu yêu cầu không phải là đối tượng JSON hợp lệ";
        return std::nullopt;
    }
    return Body(std::move(value));
}

bool Body::present(const char* key) {
    if (!ok()) return false;
    auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) {
        error_ = std::string("Thiếu trường \"") + key + "\" trong yêu cầu";
        return false;
    }
    return true;
}

std::string Body::text(const char* key) {
    if (!present(key)) return {};
    const auto& v = value_[key];
    if (!v.is_string()) {
        error_ = std::string("Trường \"") + key + "\" phải là chuỗi ký tự";
        return {};
    }
    return v.get<std::string>();
}

std::int64_t Body::integer(const char* key) {
    if (!present(key)) return 0;
    const auto& v = value_[key];
    bool fits = false;
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        fits = n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
    }
    if (!fits) {
        error_ = std::string("Trường \"") + key + "\" phải là số nguyên 32 bit";
        return 0;
    }
    return v.get<std::int64_t>();
}

}  // namespace sandbox
