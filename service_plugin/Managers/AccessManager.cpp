/*
 * Picks the service host once, in the constructor, and stores it in the access that is later
 * handed to the account lister. Listing goes through the lister callback and turns each account
 * into its access record; the lookup by URL runs that same listing and compares each record with
 * the URL. Nothing is cached, so each lookup with a non-empty URL lists the accounts again.
 */
#include "service_plugin/Managers/AccessManager.h"

#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include <QSettings>
#include <QUrl>

namespace kvo {

namespace {

// Port 443 when the URL names none, so "host" and "host:443" agree.
bool sameService(const QUrl& a, const QUrl& b)
{
    // The empty host is ruled out first, as two URLs without a host would otherwise count as the
    // same service.
    return !a.host().isEmpty() && a.host() == b.host() && a.port(443) == b.port(443);
}

} // namespace

const char* const AccessManager::ProductionHost = "nimbra.ymr.example";
const char* const AccessManager::StagingHost = "nimbra-staging.ymr.example";

AccessManager::AccessManager(const QSettings* settings)
{
    QString host =
        settings ? settings->value(QStringLiteral("ServiceHost"), QString()).toString() : QString();
    // Null settings also end up here with an empty host, so the staging test has to check the
    // pointer again.
    if (host.isEmpty()) {
        const bool staging = settings && settings->value(QStringLiteral("HelixidStaging"), false).toBool();
        host = QString::fromLatin1(staging ? StagingHost : ProductionHost);
    }
    m_access.SetServiceHost(host);
}

AccessManager::~AccessManager() = default;

QList<AccessInfo> AccessManager::GetAccessInfoList(bool adminOnly) const
{
    try {
        if (!m_lister) {
            throw ServiceException(
                logsrc::AccessManager, __LINE__, SEC_LIST_ACCOUNTS,
                tr("The accounts cannot be listed: no account listing is set up.").toStdWString());
        }
        QList<AccountInfo> accounts;
        m_lister(m_access, accounts, adminOnly);
        QList<AccessInfo> result;
        for (const AccountInfo& account : accounts) {
            result.append(account.GetAccessInfo());
        }
        return result;
    } catch (...) {
        ServiceException::Rethrow(logsrc::AccessManager, __LINE__);
    }
}

bool AccessManager::GetAccessInfo(const QString& url, AccessInfo& access) const
{
    if (url.isEmpty()) {
        return false;
    }
    const QUrl parsed(url);
    // Skips path characters 0 to 6 and takes up to 32 from there: in "/abcde/" followed by an id,
    // the id starts at index 7. A shorter path gives a shorter or empty text, not an error.
    const QString accountId = parsed.path().mid(7, 32);
    // The first match in listing order wins. A failed listing raises out of this loop; it is not
    // reported as false.
    for (const AccessInfo& candidate : GetAccessInfoList(false)) {
        if (sameService(AccessInfo::ServiceUrl(candidate.GetServiceHost()), parsed) &&
            candidate.GetAccountId() == accountId) {
            access = candidate;
            return true;
        }
    }
    return false;
}

} // namespace kvo
