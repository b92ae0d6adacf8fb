#pragma once
// RSA with PKCS #1 v1.5 padding over the shared key pair (KeyStore): one block per text, at most
// the key size less 11 bytes in. The sign-on layer's own use: it decrypts the consumer
// credentials handed to it and encrypts the tokens it keeps.
//
// Thread-safe once constructed (the key is only read).

#include <QByteArray>
#include <QString>

#include <memory>

namespace Quorvane::WebServices {

class RsaCipher
{
public:
    // Loads the shared key; IsValid tells whether that worked, Error why not.
    RsaCipher();
    ~RsaCipher();
    RsaCipher(const RsaCipher&) = delete;
    RsaCipher& operator=(const RsaCipher&) = delete;

    bool IsValid() const;
    const QString& Error() const { return m_error; }
    // The key file it was loaded from.
    const QString& KeyFile() const { return m_keyFile; }

    // Base64 of one cipher block; empty for an empty text or a failure (text too long, no key).
    QString EncryptText(const QString& text) const;
    // The plain text of a Base64 cipher block; false for anything that does not decrypt.
    bool DecryptText(const QString& base64, QString& text) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_keyFile;
    QString m_error;
};

} // namespace Quorvane::WebServices
