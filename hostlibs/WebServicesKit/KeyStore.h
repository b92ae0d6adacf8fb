#pragma once
// The RSA key pair that the sign-on layer and its client program share: the client encrypts the
// consumer credentials that it hands over with the public key, the layer encrypts the tokens
// that it keeps in the login-state file with it, and the client decrypts those with the private
// key. The pair is made on first use (2048 bits) and kept as PEM in "signon-key.pem" in the state
// folder, readable by the user only (0600, the folder 0700), so a sign-in restored in a later run
// can still be decrypted. Creation is guarded by a lock file, so two programs starting at once
// end up with the same key.
//
// Thread-safe.

#include <QByteArray>
#include <QString>

namespace Quorvane::WebServices {

class KeyStore
{
public:
    // The folder of the login state and the key. Default: "WebServicesKit" in the user's
    // configuration folder (XDG_CONFIG_HOME). Hosts and tests may choose another before the first
    // use; it is made (0700) when needed.
    static QString StateFolder();
    static void SetStateFolder(const QString& folder);

    static QString KeyFile();
    // The private key as PEM (which holds the public key too); made when missing. Empty, with
    // error set, when the folder or the file cannot be made or read, or the file holds no RSA key.
    static QByteArray PrivateKeyPem(QString* error = nullptr);

    // Makes the state folder (0700) when missing; false with error set when it cannot.
    static bool MakeStateFolder(QString* error);

private:
    KeyStore() = delete;
};

} // namespace Quorvane::WebServices
