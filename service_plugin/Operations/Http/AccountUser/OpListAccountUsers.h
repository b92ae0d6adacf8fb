#pragma once
// Lists account users. Through its own Initialize(access, wait) the signed-in user's own record
// ("/api/account/@me/user/@me"); through the users overload of the family the users of the
// account ("/api/account/@me/user"), only those of the given UserIds when there are any. The
// reply's users land in the result, which every Reset empties.

#include "service_plugin/Operations/Http/AccountUser/OpManageAccountUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListAccountUsers : public OpManageAccountUsers
{
    Q_OBJECT
public:
    OpListAccountUsers();
    ~OpListAccountUsers() override;

    void Reset() override;
    using OpManageAccountUsers::Initialize;
    void Initialize(const AccessInfo& access, bool wait) override;

    const QList<AccountUserInfo>& GetAccountUsers() const { return m_users; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<AccountUserInfo> m_users;
};

} // namespace kvo
