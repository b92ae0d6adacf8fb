#pragma once
// The users of an account on the service: the signed-in user's own record, the account's users,
// adding, updating and deleting them. Static calls that wait for their reply on the caller's
// thread; failures raise ServiceException (codes below) with the service's message. No state.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT UserManager : public QObject
{
    Q_OBJECT
public:
    UserManager();
    ~UserManager() override;

    // The signed-in user's record in the access's account. With raise: a failed request raises
    // 0x1108 with the service's message, a user the service does not list 0x1102 "The user,
    // \"<login name>\", does not exist.". Without: never raises, a record with UserId 0 then.
    static AccountUserInfo GetCurrentAccountUser(const AccessInfo& access, bool raise);
    // The account's users, or those of the UserIds already in users (callers pass an empty list).
    // With includeAdmins users becomes the reply; without, the reply's non-administrators are
    // appended. 0x602 when the service asks for a sign-in, 0x1104 on other failures.
    static void ListAccountUsers(const AccessInfo& access, QList<AccountUserInfo>& users, bool includeAdmins);
    // Stores the users as given: AdminFlag is the caller's choice and is never raised here. Those
    // with AdminFlag set then get one administrator invitation addressed to all of them; a failed
    // e-mail is raised after the users were stored. 0x1105 (add) / 0x1106 (update) when refused.
    // An empty list sends nothing.
    static void AddAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users);
    static void UpdateAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users);
    // 0x1107 when refused; an empty list sends nothing.
    static void DeleteAccountUsers(const AccessInfo& access, const QList<AccountUserInfo>& users);

public slots:
    // Opens the account administrators' dialog for the preference's effective group on an
    // interactive host, then saves the preference when changed and refreshes the start page.
    void OnManageUsers();
};

} // namespace kvo
