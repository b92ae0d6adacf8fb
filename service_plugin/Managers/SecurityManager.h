#pragma once
// The plug-in's security rules and its one cipher.
//
// Roles: "Admin" (account administrator) covers every valid role, "Publisher" covers Publisher,
// Author and Reader, "Author" covers Author and Reader, "Reader" only Reader; comparisons exact.
// GetGroupUserInfo finds the membership that decides a user's role for a model's group; it asks
// the service through the group-user lookups (SetGroupUserLookups, set up by the group-user
// manager) and raises 0x1304 when it must ask and none is set.
//
// Cipher: RSA with PKCS #1 v1.5 padding over the key pair that the sign-on layer shares with the
// plug-in (made on first use and kept in a file only the user can read), one block of at most the
// key size less 11 bytes. The sign-in encrypts the consumer credentials it hands to the sign-on
// layer and decrypts the tokens of its login state with it.
//
// The key exists while at least one SecurityManager does (the service holds one); without it the
// cipher calls raise 0x600. Every function is static and may be called from any thread.
// Failures raise ServiceException (source "Managers\SecurityManager").

#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kvo {

class AccessInfo;
class AccountUserInfo;
class ModelInfo;

class YMR_SERVICE_EXPORT SecurityManager : public QObject
{
    Q_OBJECT
public:
    // The member record of the user in the group (with that group id and user id even when the
    // user is no member); raises on failure.
    using GroupUserLookup = std::function<GroupUserInfo(const AccessInfo& access, int groupId, int userId)>;
    // The user's memberships in the groups that hold a model of that name; raises on failure.
    using ModelGroupUsersLookup = std::function<QList<GroupUserInfo>(
        const AccessInfo& access, const AccountUserInfo& user, const QString& modelName)>;

    // Seeds OpenSSL's random generator and prepares the key (logged when it cannot be had).
    SecurityManager();
    ~SecurityManager() override;

    static bool HasPermission(const QString& userRole, const QString& requiredRole, bool throwIfDenied);
    static bool IsValidGroupUserRole(const QString& role);
    // True when the text, trimmed, is one e-mail address and nothing else (case-insensitive).
    static bool IsValidEmail(const QString& text);
    // Raises 0x606 for an invalid required role, 0x101 for a user without UserId.
    static GroupUserInfo GetGroupUserInfo(const AccessInfo& access, const QString& requiredRole,
                                          const AccountUserInfo& user, const ModelInfo& model);
    static void SetGroupUserLookups(GroupUserLookup groupUser, ModelGroupUsersLookup modelGroupUsers);

    // Base64 of one cipher block of the text's UTF-8; "" for "". Raises 0x600.
    static QString EncryptText(const QString& text);
    // The UTF-8 text of a Base64 cipher block; "" for "". Raises 0x600.
    static QString DecryptText(const QString& base64Text);
    static QByteArray EncryptData(const QByteArray& plain);
    static QByteArray DecryptData(const QByteArray& cipher);
    // The key's size in bytes (the length of every cipher block); 0 without a key.
    static int KeySize();

private:
    // Loads the shared key pair; returns its size in bytes, 0 when there is none.
    static int CreateRsaKey();
};

} // namespace kvo
