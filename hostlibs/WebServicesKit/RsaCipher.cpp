/*
 * Encrypts and decrypts short texts with the key that KeyStore supplies. The constructor parses
 * the PEM once into m_key; EncryptText and DecryptText then work on that key and turn the blocks
 * to and from Base64.
 */
#include "WebServicesKit/RsaCipher.h"

#include "WebServicesKit/KeyStore.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace Quorvane::WebServices {

// Defined here so that the header needs no OpenSSL types. EVP_PKEY_free accepts null, so a cipher
// without a key needs no special case.
struct RsaCipher::Key
{
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// A context holds the state of one operation, so each call makes its own and concurrent calls
// share only the key.
Context makeContext(EVP_PKEY* key)
{
    return Context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
}

} // namespace

RsaCipher::RsaCipher() : m_key(std::make_unique<Key>()), m_keyFile(KeyStore::KeyFile())
{
    // A failure leaves pkey null and m_error set; EncryptText then returns an empty string and
    // DecryptText false.
    const QByteArray pem = KeyStore::PrivateKeyPem(&m_error);
    if (pem.isEmpty()) {
        return;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    m_key->pkey = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!m_key->pkey) {
        m_error = QStringLiteral("The sign-on key cannot be read.");
    }
}

RsaCipher::~RsaCipher() = default;

bool RsaCipher::IsValid() const
{
    return m_key->pkey != nullptr;
}

QString RsaCipher::EncryptText(const QString& text) const
{
    const QByteArray plain = text.toUtf8();
    // With a 2048-bit key a block has 256 bytes, so at most 245 bytes of UTF-8 fit, where "é"
    // counts as two. IsValid is tested before the key's size is asked for.
    if (plain.isEmpty() || !IsValid() || plain.size() > EVP_PKEY_get_size(m_key->pkey) - 11) {
        return QString();
    }
    Context ctx = makeContext(m_key->pkey);
    // The first EVP_PKEY_encrypt call has no output buffer and only reports the size needed; the
    // second encrypts and sets the true length.
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(plain.constData()),
                         plain.size()) != 1) {
        return QString();
    }
    QByteArray cipher(static_cast<int>(size), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &size,
                         reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) != 1) {
        return QString();
    }
    cipher.resize(static_cast<int>(size));
    return QString::fromLatin1(cipher.toBase64());
}

bool RsaCipher::DecryptText(const QString& base64, QString& text) const
{
    const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
    // fromBase64 skips invalid characters instead of failing, so this length check is what stops a
    // cut text.
    if (!IsValid() || cipher.size() != EVP_PKEY_get_size(m_key->pkey)) {
        return false;
    }
    Context ctx = makeContext(m_key->pkey);
    // Goes in as the buffer's capacity and comes back as the length of the plain text.
    size_t size = static_cast<size_t>(cipher.size());
    QByteArray plain(cipher.size(), '\0');
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &size,
                         reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size()) != 1) {
        return false;
    }
    plain.resize(static_cast<int>(size));
    text = QString::fromUtf8(plain);
    return true;
}

} // namespace Quorvane::WebServices
