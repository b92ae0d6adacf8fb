#pragma once
// Which service host the plug-in talks to, and the access records of the accounts that the
// signed-in user reaches. The service singleton owns one; its access is the current access.
//
// The host is the setting "ServiceHost" (a host name with an optional ":port", used as it is),
// or, when that is empty, the staging host when "HelixidStaging" is true, else the production
// host. URLs of a model are matched to an account by host and port together with the account id,
// so two services on one host (different ports) are never mixed up.
//
// The account listing comes from the account manager (SetAccountLister); without one, the list
// calls raise 0x805. Raises ServiceException: a ServiceException of the listing as it is, any
// other standard exception as 0x200, anything else as 0xFFFF.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSettings;

namespace kvo {

class AccountInfo;

class YMR_SERVICE_EXPORT AccessManager : public QObject
{
    Q_OBJECT
public:
    static const char* const ProductionHost;
    static const char* const StagingHost;

    // Fills accounts with the accounts of the signed-in user reached through current, only those
    // the user administers when adminOnly; raises on failure.
    using AccountLister =
        std::function<void(const AccessInfo& current, QList<AccountInfo>& accounts, bool adminOnly)>;

    // settings may be null: then the production host.
    explicit AccessManager(const QSettings* settings = nullptr);
    ~AccessManager() override;

    // The current access: the chosen host, no account, no group.
    const AccessInfo& GetAccessInfo() const { return m_access; }
    // The access of the listed account whose host, port and account id match the URL (the 32
    // characters after the first 7 of its path). False, access untouched, for an empty URL or
    // no match.
    bool GetAccessInfo(const QString& url, AccessInfo& access) const;
    // One access per account, in the order listed.
    QList<AccessInfo> GetAccessInfoList(bool adminOnly) const;

    void SetAccountLister(AccountLister lister) { m_lister = std::move(lister); }

private:
    AccessInfo m_access;
    AccountLister m_lister;
};

} // namespace kvo
