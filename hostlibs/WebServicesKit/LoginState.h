#pragma once
// The login-state file: one "Product" element per consumer key and service host with the
// signed-in user's identity and the access-token pair, each token encrypted with the shared key
// (KeyStore) and written in Base64:
//
//   <LoginState Version="1">
//     <Product ProductKey="..." Host="host:port">
//       <AccessToken>...</AccessToken> <AccessTokenSecret>...</AccessTokenSecret>
//       <UserId/> <LoginUserName/> <UserEmail/> <FirstName/> <LastName/> <ExpiresAt/> (UTC, ISO)
//     </Product>
//   </LoginState>
//
// Reads and writes hold the named system semaphore SemaphoreName, which every program that reads
// the file takes too; the file is written whole through a temporary file and a rename, readable
// by the user only (0600). Thread-safe.

#include <QDateTime>
#include <QList>
#include <QString>

namespace Quorvane::WebServices {

struct LoginRecord
{
    QString productKey;
    QString host;
    // Base64 cipher texts.
    QString accessToken;
    QString accessTokenSecret;
    QString userId;
    QString loginUserName;
    QString userEmail;
    QString firstName;
    QString lastName;
    // Invalid when the service named no end.
    QDateTime expiresAt;
};

class LoginStateFile
{
public:
    static const char* const SemaphoreName;

    explicit LoginStateFile(QString path);

    const QString& Path() const { return m_path; }

    // The records of the file in document order; empty when the file is missing or no XML. Other
    // elements are skipped.
    QList<LoginRecord> Read() const;
    // The record of the product and host; false when there is none.
    bool Find(const QString& productKey, const QString& host, LoginRecord& record) const;
    // Replaces the record of its product and host, or adds it; the other records stay.
    bool Put(const LoginRecord& record, QString* error = nullptr);
    // Removes the record of the product and host; true when the file no longer holds it.
    bool Remove(const QString& productKey, const QString& host, QString* error = nullptr);

private:
    QString m_path;
};

} // namespace Quorvane::WebServices
