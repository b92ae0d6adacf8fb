#pragma once
// Small cryptographic and encoding helpers of the service, on OpenSSL. No state; any thread.

#include <string>

namespace nimbra {

// count random bytes from the system's generator, as lower-case hex; throws on failure.
std::string RandomHex(size_t count);
// PBKDF2-HMAC-SHA256 of the password with the salt, as lower-case hex.
std::string PasswordHash(const std::string& password, const std::string& salt, int iterations);
// The raw 20-byte HMAC-SHA1 of data under key.
std::string HmacSha1(const std::string& key, const std::string& data);
std::string Base64Encode(const std::string& bytes);
// Empty on malformed input.
std::string Base64Decode(const std::string& text);
// Compares without an early exit, so the time does not tell how much of a secret matched.
bool ConstantTimeEquals(const std::string& a, const std::string& b);
// RFC 3986 percent-encoding: unreserved characters kept, everything else as upper-case %XX.
std::string PercentEncode(const std::string& text);
// Decodes %XX escapes; with plusIsBlank a "+" becomes a blank (form bodies). Bad escapes stay.
std::string PercentDecode(const std::string& text, bool plusIsBlank = false);

} // namespace nimbra
