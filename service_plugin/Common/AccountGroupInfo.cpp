#include "service_plugin/Common/AccountGroupInfo.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Dom.h"

#include <QCoreApplication>

namespace kvo {

AccountGroupInfo::AccountGroupInfo(int groupId, const QString& groupName, const QString& groupDescription,
                                   const QString& accountId, const QString& accountName,
                                   const QString& serviceHost, const QString& fernwaveGroupId,
                                   const QString& fernwaveInvitationUrl, int userCount, int modelCount,
                                   qint64 groupDiskUsage, const QString& groupStatus,
                                   const QString& groupInvitation, int rejectFlag, int adminFlag,
                                   const QDateTime& creationDate, const QDateTime& modificationDate,
                                   const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_serviceHost(serviceHost),
      m_accountId(accountId), m_accountName(accountName), m_groupId(groupId), m_groupName(groupName),
      m_groupDescription(groupDescription), m_fernwaveGroupId(fernwaveGroupId),
      m_fernwaveInvitationUrl(fernwaveInvitationUrl), m_userCount(userCount), m_modelCount(modelCount),
      m_groupDiskUsage(groupDiskUsage), m_groupStatus(groupStatus), m_groupInvitation(groupInvitation),
      m_rejectFlag(rejectFlag), m_adminFlag(adminFlag)
{
}

AccountGroupInfo::AccountGroupInfo(const AccountGroupInfo& other) = default;
AccountGroupInfo& AccountGroupInfo::operator=(const AccountGroupInfo& other) = default;
AccountGroupInfo::~AccountGroupInfo() = default;

bool AccountGroupInfo::operator<(const AccountGroupInfo& other) const
{
    return m_groupName.compare(other.m_groupName, Qt::CaseInsensitive) < 0;
}

QString AccountGroupInfo::GetDefaultGroupStatus() const
{
    return m_adminFlag != 0 ? kstr_STATUS_ACCEPTED : kstr_STATUS_PENDING;
}

AccessInfo AccountGroupInfo::GetAccessInfo() const
{
    AccessInfo access(m_accountName, m_serviceHost, m_accountId);
    access.SetGroupId(m_groupId);
    access.SetGroupName(m_groupName);
    return access;
}

void AccountGroupInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    ResourceInfo::FromDict(dict);
    m_serviceHost = dict.value(QStringLiteral("ServiceHost")).toString();
    m_accountId = dict.value(QStringLiteral("AccountId")).toString();
    m_accountName = dict.value(QStringLiteral("AccountName")).toString();
    m_groupId = dict.value(QStringLiteral("GroupId")).toInt();
    m_groupName = dict.value(QStringLiteral("GroupName")).toString();
    m_groupDescription = dict.value(QStringLiteral("GroupDescription")).toString();
    m_fernwaveGroupId = dict.value(QStringLiteral("FernwaveGroupId")).toString();
    m_fernwaveInvitationUrl = dict.value(QStringLiteral("FernwaveInvitationUrl")).toString();
    m_userCount = dict.value(QStringLiteral("UserCount")).toInt();
    m_groupDiskUsage = dict.value(QStringLiteral("GroupDiskUsage")).toLongLong();
    m_groupStatus = dict.value(QStringLiteral("GroupStatus")).toString();
    m_groupInvitation = dict.value(QStringLiteral("GroupInvitation")).toString();
    m_rejectFlag = dict.value(QStringLiteral("RejectFlag")).toInt();
    m_adminFlag = dict.value(QStringLiteral("AdminFlag")).toInt();
}

void AccountGroupInfo::FromJson(const QString& text, QList<AccountGroupInfo>& groups)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    if (!ok) {
        throw ServiceException(logsrc::AccountGroupInfo, __LINE__, SEC_JSON_PARSE,
                               QCoreApplication::translate("kvo::AccountGroupInfo",
                                                           "Failed to parse account group information list.")
                                   .toStdWString());
    }
    groups.clear();
    for (const QVariant& element : result.toList()) {
        AccountGroupInfo group;
        group.FromDict(element.toMap());
        groups.append(group);
    }
}

void AccountGroupInfo::ToJson(const QList<AccountGroupInfo>& groups, QString& text)
{
    QStringList objects;
    for (const AccountGroupInfo& group : groups) {
        Dom dom(Dom::Object);
        dom[L"GroupId"] = group.m_groupId;
        dom[L"GroupName"] = group.m_groupName.toStdWString();
        dom[L"GroupDescription"] = group.m_groupDescription.toStdWString();
        objects.append(JsonUtil::ToText(dom));
    }
    text = QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace kvo
