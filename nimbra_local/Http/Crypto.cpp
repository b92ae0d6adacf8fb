/*
 * Wraps OpenSSL for random bytes, hashes, Base64 and comparison, and does hex and percent-encoding
 * by hand. Strings serve as byte buffers and may hold zero bytes. A failing generator or hash
 * throws std::runtime_error, whereas text that cannot be decoded gives an empty string or stays as
 * it is, depending on the encoding.
 */
#include "nimbra_local/Http/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace nimbra {

namespace {

std::string toHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0xF]);
    }
    return hex;
}

// Returns -1 for a character that is no hex digit, by which PercentDecode knows a bad escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// The text is twice as long as count: 16 bytes give 32 characters.
std::string RandomHex(size_t count)
{
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return toHex(bytes.data(), count);
}

// The same password, salt and iteration count give the same 64 characters, so a check must repeat
// the hash with the values it was first made with.
std::string PasswordHash(const std::string& password, const std::string& salt, int iterations)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return toHex(out, sizeof out);
}

std::string HmacSha1(const std::string& key, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length)) {
        throw std::runtime_error("HMAC-SHA1 failed");
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string Base64Encode(const std::string& bytes)
{
    // Each started group of 3 bytes takes 4 characters, and EVP_EncodeBlock also writes a closing
    // zero: 4 bytes need 8 + 1. The returned count leaves out that zero, and the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Base64Decode(const std::string& text)
{
    // Base64 without its padding is refused here, as its length is no multiple of 4.
    if (text.empty() || text.size() % 4 != 0) {
        return std::string();
    }
    std::string out(3 * text.size() / 4 + 1, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return std::string();
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t length = static_cast<size_t>(n);
    // Each "=" at the end takes one byte off: "TQ==" decodes to 3 bytes, of which 1 remains.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) {
        --length;
    }
    out.resize(length);
    return out;
}

bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be equal
    // before it is called.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string PercentEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Bytes are taken as unsigned so that those above 0x7F index the digits correctly; "é" in
    // UTF-8 becomes "%C3%A9".
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::string PercentDecode(const std::string& text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie within the text: "%41" becomes "A", while "%4" at the end is copied
        // unchanged.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // The loop itself steps over the third character. Skipping the line below keeps a
                // "+" decoded from "%2B" from turning into a blank.
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsBlank && c == '+' ? ' ' : c);
    }
    return out;
}

} // namespace nimbra
