/*
 * Builds account records and compares them by host and account id alone, so name, contract,
 * contact and dates have no part in equality or order.
 */
#include "service_plugin/Common/AccountInfo.h"

namespace kvo {

AccountInfo::AccountInfo(const QString& serviceHost, const QString& accountId, const QString& accountName,
                         const QString& accountDescription, const QString& contractId,
                         const QString& contactEmail, const QDateTime& creationDate,
                         const QDateTime& modificationDate, const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_serviceHost(serviceHost),
      m_accountId(accountId), m_accountName(accountName), m_accountDescription(accountDescription),
      m_contractId(contractId), m_contactEmail(contactEmail)
{
}

AccountInfo::AccountInfo(const AccountInfo& other) = default;
AccountInfo& AccountInfo::operator=(const AccountInfo& other) = default;
AccountInfo::~AccountInfo() = default;

bool AccountInfo::operator==(const AccountInfo& other) const
{
    return m_serviceHost.compare(other.m_serviceHost, Qt::CaseInsensitive) == 0 &&
           m_accountId.compare(other.m_accountId, Qt::CaseInsensitive) == 0;
}

bool AccountInfo::operator<(const AccountInfo& other) const
{
    // The id decides only between exactly equal hosts. Ids compare as text, so "10" sorts before
    // "9".
    if (m_serviceHost != other.m_serviceHost) {
        return m_serviceHost < other.m_serviceHost;
    }
    return m_accountId < other.m_accountId;
}

AccessInfo AccountInfo::GetAccessInfo() const
{
    // The name comes first here, while this class's own constructor starts with the host. All
    // three are strings, so a swapped pair would still compile.
    return AccessInfo(m_accountName, m_serviceHost, m_accountId);
}

} // namespace kvo
