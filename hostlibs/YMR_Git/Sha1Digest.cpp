/*
 * Hashes two byte ranges as if they were one, reusing an algorithm and a context that the
 * constructor obtains once. Digest restarts the context on each call, so nothing carries over
 * between digests.
 */
#include "YMR_Git/Sha1Digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>

namespace kvo {

Sha1Digest::Sha1Digest() : m_sha1(EVP_MD_fetch(nullptr, "SHA1", nullptr)), m_context(EVP_MD_CTX_new()) {}

Sha1Digest::~Sha1Digest()
{
    EVP_MD_CTX_free(m_context);
    EVP_MD_free(m_sha1);
}

void Sha1Digest::Digest(const void* first, size_t firstSize, const void* second, size_t secondSize,
                        unsigned char* out)
{
    unsigned int made = 0;
    if (m_sha1 && m_context && EVP_DigestInit_ex2(m_context, m_sha1, nullptr) == 1 &&
        EVP_DigestUpdate(m_context, first, firstSize) == 1 &&
        (secondSize == 0 || EVP_DigestUpdate(m_context, second, secondSize) == 1) &&
        EVP_DigestFinal_ex(m_context, out, &made) == 1 && made == SHA_DIGEST_LENGTH) {
        return;
    }
    // Without a fetched implementation (or a failed step) the one-call form still gives the digest.
    std::string whole(static_cast<const char*>(first), firstSize);
    if (secondSize != 0) {
        whole.append(static_cast<const char*>(second), secondSize);
    }
    SHA1(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), out);
}

} // namespace kvo
