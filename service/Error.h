#pragma once
// An error value as the screens read it: a domain, a code, a localized description and
// user-information entries.

#include <map>
#include <string>

struct Error {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    std::map<std::string, std::string> userInfo;

    std::string userInfoValue(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? std::string() : it->second;
    }
};
