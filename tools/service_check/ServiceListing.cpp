/*
 * Signs a user on, then prints the accounts, their groups and the models in each group. The token
 * pair and identity from the sign-on go into a ListingSession, which registers itself as the
 * current login session while the account, group and model requests run. Failures go to stderr and
 * give 1; a complete listing gives 0.
 */
#include "tools/service_check/ServiceListing.h"

#include "tools/service_check/SignOnOperation.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Operations/Http/UserModel/OpListUserModels.h"

#include <QMap>

#include <cstdio>

namespace ymrtools {

namespace {

// Fetches the models in one request and sorts them by group before printing, so the output follows
// the order of the groups given. A model whose group is not among them is not printed. A failed
// request is thrown as a ServiceException, which ListSignedInUser catches.
void printModels(const kvo::AccessInfo& access, const QList<kvo::AccountGroupInfo>& groups)
{
    kvo::OpListUserModels list;
    list.Initialize(access, 0);
    if (!list.Execute()) {
        throw kvo::ServiceException(L"tools\\service_check\\ServiceListing", __LINE__, kvo::SEC_SERVICE_REPLY,
                                    list.GetErrorMessage().toStdWString());
    }
    QMap<int, QStringList> modelsOfGroup;
    for (const kvo::ModelInfo& model : list.GetModels()) {
        modelsOfGroup[model.GetGroupId()]
            << QStringLiteral("%1 (%2 bytes)").arg(model.GetModelName()).arg(model.GetModelDiskUsage());
    }
    for (const kvo::AccountGroupInfo& group : groups) {
        // The separator belongs to the status, so a group without one prints no stray comma.
        const QString status = group.GetGroupStatus().isEmpty() ? QString() : ", " + group.GetGroupStatus();
        // The converted texts are temporaries that live until the end of this statement, so their
        // pointers must not be kept beyond the call.
        std::printf("    group %d \"%s\"%s: %s\n", group.GetGroupId(), qPrintable(group.GetGroupName()),
                    qPrintable(status),
                    modelsOfGroup.contains(group.GetGroupId())
                        ? qPrintable(modelsOfGroup.value(group.GetGroupId()).join(QStringLiteral(", ")))
                        : "no models");
    }
}

// The signed-on user's token pair and identity for the client-info header; no git, no signing.
class ListingSession : public kvo::LoginSession
{
public:
    ListingSession(QByteArray token, QByteArray secret, kvo::HelixidInfo identity)
        : m_token(std::move(token)), m_secret(std::move(secret)), m_identity(std::move(identity))
    {
        // Registered in the body, after the members are filled, so the session can answer as soon
        // as it is current. The destructor releases it again.
        kvo::LoginSession::Use(this);
    }
    ~ListingSession() override { kvo::LoginSession::Release(this); }

    bool IsLoginValid() const override { return true; }
    void GetCredentials(const QString&, QString& user, QString& password) const override
    {
        user.clear();
        password.clear();
    }
    QString SignRequest(const QUrl&, int) override { return QString(); }
    void GetAccessToken(QByteArray& token, QByteArray& secret) const override
    {
        token = m_token;
        secret = m_secret;
    }
    kvo::HelixidInfo GetHelixidInfo() const override { return m_identity; }
    void SetGitUsernamePasswordEnvVars() override {}
    void OnLoginExpired() override {}

private:
    QByteArray m_token;
    QByteArray m_secret;
    kvo::HelixidInfo m_identity;
};

} // namespace

int ListSignedInUser(const QString& serviceHost, const QString& login, const QString& password)
{
    SignOnOperation signOn;
    signOn.Initialize(serviceHost, login, password);
    // A sign-on that succeeds but brings no token counts as failed too, since the listing would
    // have nothing to identify the user with.
    if (!signOn.Execute() || signOn.Token().isEmpty()) {
        std::fprintf(stderr, "sign-on of %s failed: %s\n", qPrintable(login),
                     qPrintable(signOn.GetErrorMessage()));
        return 1;
    }
    kvo::HelixidInfo identity;
    identity.SetUserId(signOn.UserId());
    identity.SetLoginUserName(login);
    identity.SetUserEmail(signOn.Email());
    // Needs a name although it is not used again: an unnamed object would be destroyed, and so
    // released, at the end of this line. It stays current until the function returns.
    const ListingSession session(signOn.Token(), signOn.Secret(), identity);
    std::printf("signed in as %s (user id %s)\n", qPrintable(login), qPrintable(signOn.UserId()));

    try {
        QList<kvo::AccountInfo> accounts;
        // No account is known yet, so only the host is filled in; the loop below builds full
        // access data for each account found.
        kvo::AccountManager::ListAccounts(kvo::AccessInfo(QString(), serviceHost, QString()), {}, accounts,
                                          false);
        for (const kvo::AccountInfo& account : accounts) {
            std::printf("  account \"%s\" (%s)\n", qPrintable(account.GetAccountName()),
                        qPrintable(account.GetAccountId()));
            const kvo::AccessInfo access(account.GetAccountName(), serviceHost, account.GetAccountId());
            QList<kvo::AccountGroupInfo> groups;
            kvo::UserGroupManager::ListUserGroups(access, 0, QString(), groups, true);
            printModels(access, groups);
        }
    } catch (const kvo::ServiceException& e) {
        // One failing account ends the whole listing; what was printed before it stays on stdout.
        std::fprintf(stderr, "listing for %s failed (0x%X): %s\n", qPrintable(login),
                     static_cast<unsigned>(e.GetErrorCode()), e.what());
        return 1;
    }
    return 0;
}

} // namespace ymrtools
