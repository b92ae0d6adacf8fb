#pragma once
// A group of an account as the signed-in user sees it: the group, its account and host, its
// counts and disk usage, and the user's membership state and flags. Reads and writes its own
// list form.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT AccountGroupInfo : public ResourceInfo
{
public:
    // Note the order: it differs from the field order. GroupStatus defaults to "Pending".
    AccountGroupInfo(int groupId = 0, const QString& groupName = QString(),
                     const QString& groupDescription = QString(), const QString& accountId = QString(),
                     const QString& accountName = QString(), const QString& serviceHost = QString(),
                     const QString& fernwaveGroupId = QString(),
                     const QString& fernwaveInvitationUrl = QString(), int userCount = 0, int modelCount = 0,
                     qint64 groupDiskUsage = 0, const QString& groupStatus = QStringLiteral("Pending"),
                     const QString& groupInvitation = QString(), int rejectFlag = 0, int adminFlag = 0,
                     const QDateTime& creationDate = QDateTime(),
                     const QDateTime& modificationDate = QDateTime(),
                     const QString& modificationUser = QString());
    AccountGroupInfo(const AccountGroupInfo& other);
    AccountGroupInfo& operator=(const AccountGroupInfo& other);
    ~AccountGroupInfo();

    // Equal GroupIds; nothing else is compared.
    bool operator==(const AccountGroupInfo& other) const { return m_groupId == other.m_groupId; }
    // By GroupName without regard to case.
    bool operator<(const AccountGroupInfo& other) const;

    const QString& GetServiceHost() const { return m_serviceHost; }
    const QString& GetAccountId() const { return m_accountId; }
    const QString& GetAccountName() const { return m_accountName; }
    int GetGroupId() const { return m_groupId; }
    const QString& GetGroupName() const { return m_groupName; }
    const QString& GetGroupDescription() const { return m_groupDescription; }
    const QString& GetFernwaveGroupId() const { return m_fernwaveGroupId; }
    const QString& GetFernwaveInvitationUrl() const { return m_fernwaveInvitationUrl; }
    int GetUserCount() const { return m_userCount; }
    int GetModelCount() const { return m_modelCount; }
    qint64 GetGroupDiskUsage() const { return m_groupDiskUsage; }
    const QString& GetGroupStatus() const { return m_groupStatus; }
    const QString& GetGroupInvitation() const { return m_groupInvitation; }
    int GetRejectFlag() const { return m_rejectFlag; }
    int GetAdminFlag() const { return m_adminFlag; }

    void SetServiceHost(const QString& value) { m_serviceHost = value; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    void SetAccountName(const QString& value) { m_accountName = value; }
    void SetGroupId(int value) { m_groupId = value; }
    void SetGroupName(const QString& value) { m_groupName = value; }
    void SetGroupDescription(const QString& value) { m_groupDescription = value; }
    void SetFernwaveGroupId(const QString& value) { m_fernwaveGroupId = value; }
    void SetFernwaveInvitationUrl(const QString& value) { m_fernwaveInvitationUrl = value; }
    void SetUserCount(int value) { m_userCount = value; }
    void SetModelCount(int value) { m_modelCount = value; }
    void SetGroupDiskUsage(qint64 value) { m_groupDiskUsage = value; }
    void SetGroupStatus(const QString& value) { m_groupStatus = value; }
    void SetGroupInvitation(const QString& value) { m_groupInvitation = value; }
    void SetRejectFlag(int value) { m_rejectFlag = value; }
    void SetAdminFlag(int value) { m_adminFlag = value; }

    // "Accepted" for an account administrator, else "Pending".
    QString GetDefaultGroupStatus() const;
    // Host, account and group of this record.
    AccessInfo GetAccessInfo() const;

    // Fills the record from one JSON object; ModelCount is not read and keeps its value.
    void FromDict(const QMap<QString, QVariant>& dict);
    // Replaces the list with the groups of a JSON array (anything but an array gives none).
    // Throws ServiceException 0x701 on unparsable text, leaving the list untouched.
    static void FromJson(const QString& text, QList<AccountGroupInfo>& groups);
    // "[" the objects {"GroupId":..,"GroupName":"..","GroupDescription":".."} joined by "," "]".
    static void ToJson(const QList<AccountGroupInfo>& groups, QString& text);

private:
    QString m_serviceHost;
    QString m_accountId;
    QString m_accountName;
    int m_groupId = 0;
    QString m_groupName;
    QString m_groupDescription;
    QString m_fernwaveGroupId;
    QString m_fernwaveInvitationUrl;
    int m_userCount = 0;
    int m_modelCount = 0;
    qint64 m_groupDiskUsage = 0;
    QString m_groupStatus;
    QString m_groupInvitation;
    int m_rejectFlag = 0;
    int m_adminFlag = 0;
};

} // namespace kvo
