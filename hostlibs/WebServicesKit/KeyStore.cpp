/*
 * Supplies the private RSA key as PEM, reading it from the state folder or generating and saving
 * it on first use. PrivateKeyPem makes the folder, looks for the file, and only when there is none
 * takes a lock file, looks again and writes a new key. The chosen folder is the one piece of state
 * shared in memory, guarded by a mutex; the key itself is read from disk on each call.
 */
#include "WebServicesKit/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <mutex>

namespace Quorvane::WebServices {

namespace {

const int kKeyBits = 2048;
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kOwnerFolder = kOwnerOnly | QFileDevice::ExeOwner;

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& chosenFolder()
{
    static QString folder;
    return folder;
}

void setError(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
}

// Parses the PEM, so an empty, damaged or non-RSA key file is refused. The BIO only views the
// bytes of pem, which must outlive it.
bool holdsRsaKey(const QByteArray& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    return key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA;
}

QByteArray generatePem()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(kKeyBits), &EVP_PKEY_free);
    if (!key) {
        return QByteArray();
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher is given, so the PEM is unencrypted and relies on the modes of the file and
    // folder.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return QByteArray();
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes out, since data points into memory that the BIO frees on return.
    return QByteArray(data, static_cast<int>(size));
}

QByteArray readKey(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error,
                 QStringLiteral("The sign-on key %1 cannot be read: %2").arg(path, file.errorString()));
        return QByteArray();
    }
    // A key left readable by others is made private again before it is used.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        file.setPermissions(kOwnerOnly);
    }
    const QByteArray pem = file.readAll();
    if (!holdsRsaKey(pem)) {
        setError(error, QStringLiteral("The sign-on key %1 holds no RSA key.").arg(path));
        return QByteArray();
    }
    return pem;
}

} // namespace

QString KeyStore::StateFolder()
{
    // An empty choice means the default folder, so setting an empty one restores it.
    std::lock_guard<std::mutex> lock(folderMutex());
    if (!chosenFolder().isEmpty()) {
        return chosenFolder();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/WebServicesKit");
}

void KeyStore::SetStateFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex());
    chosenFolder() = folder;
}

QString KeyStore::KeyFile()
{
    return StateFolder() + QStringLiteral("/signon-key.pem");
}

bool KeyStore::MakeStateFolder(QString* error)
{
    const QString folder = StateFolder();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("The sign-on folder %1 cannot be made.").arg(folder));
        return false;
    }
    // Also applies to a folder that was already there, as mkpath succeeds for it too.
    QFile::setPermissions(folder, kOwnerFolder);
    return true;
}

QByteArray KeyStore::PrivateKeyPem(QString* error)
{
    if (!MakeStateFolder(error)) {
        return QByteArray();
    }
    const QString path = KeyFile();
    // Needs no lock: commit renames the finished file into place. A file without an RSA key makes
    // the call fail and is not replaced.
    if (QFile::exists(path)) {
        return readKey(path, error);
    }
    // Held until the return, past the commit, so a second program waits here and then finds the
    // finished key.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.lock()) {
        setError(error, QStringLiteral("The sign-on key %1 cannot be locked.").arg(path));
        return QByteArray();
    }
    if (QFile::exists(path)) {
        return readKey(path, error); // made by another program meanwhile
    }
    const QByteArray pem = generatePem();
    if (pem.isEmpty()) {
        setError(error, QStringLiteral("No RSA key could be generated."));
        return QByteArray();
    }
    // The mode is set on the temporary file before the key is written into it, so the key never
    // lies there with wider access.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
        file.write(pem) != pem.size() || !file.commit()) {
        setError(error,
                 QStringLiteral("The sign-on key %1 cannot be written: %2").arg(path, file.errorString()));
        return QByteArray();
    }
    return pem;
}

} // namespace Quorvane::WebServices
