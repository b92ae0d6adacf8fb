#pragma once
// A user of an account: service user id, sign-on identity, e-mail and the administrator flag.
// Its JSON list form is read and written by JsonUtil.

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT AccountUserInfo : public ResourceInfo
{
public:
    AccountUserInfo(const QString& helixidId = QString(), const QString& userEmail = QString());
    AccountUserInfo(int userId, const QString& helixidId, const QString& userEmail, int adminFlag,
                    const QDateTime& creationDate = QDateTime(),
                    const QDateTime& modificationDate = QDateTime(),
                    const QString& modificationUser = QString());
    AccountUserInfo(const AccountUserInfo& other);
    AccountUserInfo& operator=(const AccountUserInfo& other);
    ~AccountUserInfo();

    // Both with e-mails: e-mails equal without regard to case; else both with identities:
    // identities exactly equal; else equal UserIds.
    bool operator==(const AccountUserInfo& other) const;
    bool operator!=(const AccountUserInfo& other) const { return !(*this == other); }
    // By UserEmail without regard to case.
    bool operator<(const AccountUserInfo& other) const;

    int GetUserId() const { return m_userId; }
    const QString& GetHelixidId() const { return m_helixidId; }
    const QString& GetUserEmail() const { return m_userEmail; }
    int GetAdminFlag() const { return m_adminFlag; }
    void SetUserId(int value) { m_userId = value; }
    void SetHelixidId(const QString& value) { m_helixidId = value; }
    void SetUserEmail(const QString& value) { m_userEmail = value; }
    void SetAdminFlag(int value) { m_adminFlag = value; }

    // "Admin" for an account administrator, else "Reader" (the role of a user added to a group).
    QString GetDefaultGroupUserRole() const;
    // "Accepted" for an account administrator, else "Pending".
    QString GetDefaultGroupStatus() const;

private:
    int m_userId = 0;
    QString m_helixidId;
    QString m_userEmail;
    int m_adminFlag = 0;
};

} // namespace kvo
