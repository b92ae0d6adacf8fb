#pragma once
// SHA-1 digests with OpenSSL's implementation looked up once: its one-call SHA1 looks it up again
// for every call, which takes longer than the digest of a row's key or a small object. Not for
// sharing between threads: keep one per thread.

#include <openssl/types.h>

#include <cstddef>

namespace kvo {

class Sha1Digest
{
public:
    static const size_t kSize = 20;

    Sha1Digest();
    ~Sha1Digest();
    Sha1Digest(const Sha1Digest&) = delete;
    Sha1Digest& operator=(const Sha1Digest&) = delete;

    // The digest of first's bytes followed by second's (secondSize may be 0) into out (kSize bytes).
    void Digest(const void* first, size_t firstSize, const void* second, size_t secondSize,
                unsigned char* out);

private:
    EVP_MD* m_sha1;
    EVP_MD_CTX* m_context;
};

} // namespace kvo
