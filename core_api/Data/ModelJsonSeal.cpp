/*
 * Computes a keyed hash over the JSON text of a document's data sources and compares it with a
 * stored one. Both entry points fetch the key through one helper and hash through the other, so
 * making and checking follow the same path. An empty key is the shared sign for "no key": making
 * then returns an empty text and checking returns false.
 */
#include "core_api/Data/ModelJsonSeal.h"

#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/StringUtils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace kvo::api {

namespace {

const wchar_t* const kKeyFile = L"model-json-seal.key";

// The key in the folder, made there (owner-only) when missing and create is true; empty when
// there is none.
QByteArray sealKey(const std::wstring& folder, bool create)
{
    if (folder.empty()) {
        return {};
    }
    QFile file(QString::fromStdWString(folder + kKeyFile));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
        // A key that decodes to fewer than 32 bytes counts as missing: it is replaced when create
        // is true.
        if (key.size() >= 32) {
            return key;
        }
        // The same QFile is reopened for writing below, which fails while it is still open.
        file.close();
    }
    if (!create) {
        return {};
    }
    QByteArray key(32, 0);
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(key.toHex());
    return key;
}

std::wstring sealOf(const QByteArray& key, const Dom& dataSources)
{
    const std::string text = W2U(DomWriterJson::ToString(dataSources));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), key, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex()).toStdWString();
}

} // namespace

std::wstring ModelJsonSeal::Make(const std::wstring& unversionedFolder, const Dom& dataSources, bool create)
{
    const QByteArray key = sealKey(unversionedFolder, create);
    return key.isEmpty() ? std::wstring() : sealOf(key, dataSources);
}

bool ModelJsonSeal::Matches(const std::wstring& unversionedFolder, const Dom& dataSources, const Dom& seal)
{
    const QByteArray key = sealKey(unversionedFolder, false);
    // The key is tested first, because an HMAC can be computed with an empty key too.
    return !key.isEmpty() && seal.isString() && seal.asString() == sealOf(key, dataSources);
}

} // namespace kvo::api
