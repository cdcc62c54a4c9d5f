#pragma once
// Random values and the digests under which secrets are stored: nothing the clients send as a
// credential is kept in clear.

#include <string>
#include <string_view>

namespace sandbox {

std::string randomHex(std::size_t bytes);
std::string randomDigits(std::size_t count);

// Salted, slow digest of a password form (PBKDF2-HMAC-SHA256), self-describing:
// "pbkdf2-sha256$ITERATIONS$SALT$HASH".
std::string passwordDigest(std::string_view secret);
bool passwordMatches(std::string_view digest, std::string_view secret);

// Digest of a random, high-entropy value (access tokens, one-time payment codes) used as its key.
std::string tokenDigest(std::string_view token);

// Compares without leaking the position of the first difference.
bool constantTimeEqual(std::string_view a, std::string_view b);

bool isHex(std::string_view text, std::size_t length, bool uppercase);
// Hexadecimal text with its letters in upper case, the form digests are stored under.
std::string upperHex(std::string_view hex);

}  // namespace sandbox
