#pragma once
// An account of the service: host, identifiers, description, contract and contact, and its disk
// limit and usage in bytes. Its JSON list form is read by JsonUtil.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT AccountInfo : public ResourceInfo
{
public:
    // UserId, AccountDiskLimit and AccountDiskUsage start at 0.
    AccountInfo(const QString& serviceHost = QString(), const QString& accountId = QString(),
                const QString& accountName = QString(), const QString& accountDescription = QString(),
                const QString& contractId = QString(), const QString& contactEmail = QString(),
                const QDateTime& creationDate = QDateTime(), const QDateTime& modificationDate = QDateTime(),
                const QString& modificationUser = QString());
    AccountInfo(const AccountInfo& other);
    AccountInfo& operator=(const AccountInfo& other);
    ~AccountInfo();

    // ServiceHost and AccountId both equal without regard to case.
    bool operator==(const AccountInfo& other) const;
    // By ServiceHost (exact), then AccountId.
    bool operator<(const AccountInfo& other) const;

    const QString& GetServiceHost() const { return m_serviceHost; }
    const QString& GetAccountId() const { return m_accountId; }
    const QString& GetAccountName() const { return m_accountName; }
    const QString& GetAccountDescription() const { return m_accountDescription; }
    int GetUserId() const { return m_userId; }
    const QString& GetContractId() const { return m_contractId; }
    const QString& GetContactEmail() const { return m_contactEmail; }
    qint64 GetAccountDiskLimit() const { return m_accountDiskLimit; }
    qint64 GetAccountDiskUsage() const { return m_accountDiskUsage; }
    void SetServiceHost(const QString& value) { m_serviceHost = value; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    void SetAccountName(const QString& value) { m_accountName = value; }
    void SetAccountDescription(const QString& value) { m_accountDescription = value; }
    void SetUserId(int value) { m_userId = value; }
    void SetContractId(const QString& value) { m_contractId = value; }
    void SetContactEmail(const QString& value) { m_contactEmail = value; }
    void SetAccountDiskLimit(qint64 value) { m_accountDiskLimit = value; }
    void SetAccountDiskUsage(qint64 value) { m_accountDiskUsage = value; }

    // Host, account id and name; no group.
    AccessInfo GetAccessInfo() const;

private:
    QString m_serviceHost;
    QString m_accountId;
    QString m_accountName;
    QString m_accountDescription;
    int m_userId = 0;
    QString m_contractId;
    QString m_contactEmail;
    qint64 m_accountDiskLimit = 0;
    qint64 m_accountDiskUsage = 0;
};

} // namespace kvo
