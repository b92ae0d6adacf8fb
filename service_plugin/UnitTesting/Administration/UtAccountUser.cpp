/*
 * Adds and deletes account users at three configured addresses and checks that bad requests are
 * turned down. Setup takes the addresses and works out which of them this run may delete; the
 * deleting cases and Cleanup consult that list, m_created. The positive cases build on each other
 * in the order Run gives them, while a negative case passes when the UnitTestManager call returns
 * false.
 */
#include "service_plugin/UnitTesting/Administration/UtAccountUser.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kInvalidUserEmail = QStringLiteral("InvalidEmail");

// A record for a user still to be added: only the address is filled in, and the ids stay 0.
AccountUserInfo userOf(const QString& email)
{
    return AccountUserInfo(0, QString(), email, 0);
}

// Returns a list of its own, so a case can delete users while it loops over the result.
QList<AccountUserInfo> listWithAdmins()
{
    QList<AccountUserInfo> users;
    UnitTestManager::ListAccountUsers(users, true);
    return users;
}

} // namespace

UtAccountUser::UtAccountUser()
{
    SetSetId(QStringLiteral("TKQ-4743"));
    SetName(QStringLiteral("Account User"));
}

UtAccountUser::~UtAccountUser() = default;

bool UtAccountUser::Setup()
{
    return Guarded(logsrc::UtAccountUser, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        m_emails = UnitTestConfig::AccountUserEmails();
        if (m_emails.size() < 3) {
            throw ServiceException(
                logsrc::UtAccountUser, __LINE__, SEC_INVALID_ARGUMENT,
                std::wstring(L"The test configuration names no three account user addresses "
                             L"(ServiceTests/AccountUserEmails)."));
        }
        // Further configured addresses are ignored, since RunCase uses exactly the first three.
        m_emails = m_emails.mid(0, 3);
        // Addresses that are account users already are not this run's to delete.
        m_created = m_emails;
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(GetAccessInfo(), users, true);
        // What remains is the set this run may delete. With addresses a, b and c configured and b
        // already an account user, m_created ends as a and c. The comparison is exact, including
        // upper and lower case.
        for (const AccountUserInfo& user : users) {
            m_created.removeAll(user.GetUserEmail());
        }
    });
}

bool UtAccountUser::Cleanup()
{
    return Guarded(logsrc::UtAccountUser, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // What a failed case left of this run's users goes.
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(GetAccessInfo(), users, true);
        QList<AccountUserInfo> leftOver;
        for (const AccountUserInfo& user : users) {
            if (m_created.contains(user.GetUserEmail())) {
                leftOver.append(user);
            }
        }
        UserManager::DeleteAccountUsers(GetAccessInfo(), leftOver);
    });
}

// P01 adds the first address and P03 the other two; P05 then deletes the third and P06 the first
// two, so the later cases need the users the earlier ones added. The disabled and unimplemented
// ids have no branch in RunCase, which would return false for them.
void UtAccountUser::Run(UtRunSet& runSet)
{
    runSet.AddCase(QStringLiteral("P01"));
    runSet.AddDisabledCase(QStringLiteral("P02"));
    runSet.AddCase(QStringLiteral("P03"));
    runSet.AddDisabledCase(QStringLiteral("P04"));
    runSet.AddCase(QStringLiteral("P05"));
    runSet.AddCase(QStringLiteral("P06"));
    runSet.AddDisabledCase(QStringLiteral("P07"));
    runSet.AddUnimplementedCase(QStringLiteral("N01"));
    runSet.AddUnimplementedCase(QStringLiteral("N02"));
    runSet.AddCase(QStringLiteral("N03"));
    runSet.AddCase(QStringLiteral("N04"));
    runSet.AddUnimplementedCase(QStringLiteral("N05"));
    runSet.AddUnimplementedCase(QStringLiteral("N06"));
    runSet.AddCase(QStringLiteral("N07"));
    runSet.AddCase(QStringLiteral("N08"));
    RunListed(runSet);
}

bool UtAccountUser::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    // Setup stops before it cuts the list when too few addresses are configured; this check keeps
    // the indexing below within range.
    if (m_emails.size() < 3) {
        return false;
    }
    const QString& email1 = m_emails[0];
    const QString& email2 = m_emails[1];
    const QString& email3 = m_emails[2];
    switch (CaseNumber(caseId)) {
    case 1:
        return UnitTestManager::AddAccountUser(userOf(email1));
    case 3:
        return UnitTestManager::AddAccountUsers({userOf(email2), userOf(email3)});
    case 5: {
        // Only a user this run added is deleted.
        bool deleted = false;
        for (const AccountUserInfo& user : listWithAdmins()) {
            if (user.GetUserEmail() == email3 && m_created.contains(email3)) {
                deleted = UnitTestManager::DeleteAccountUsers({user});
            }
        }
        return deleted;
    }
    // Both addresses must be found and both deletions must succeed. After the first refusal ok
    // stays false and nothing further is deleted, but matched still counts. If the second address
    // was an account user before the run, it is not in m_created and the case fails.
    case 6: {
        int matched = 0;
        bool ok = true;
        for (const AccountUserInfo& user : listWithAdmins()) {
            if (user.GetUserEmail() != email1 && user.GetUserEmail() != email2) {
                continue;
            }
            ++matched;
            if (ok) {
                ok = m_created.contains(user.GetUserEmail()) && UnitTestManager::DeleteAccountUsers({user});
            }
        }
        return matched == 2 && ok;
    }
    // One good address is paired with a bad one, and the call as a whole must be refused. Should
    // the good address get in all the same, Cleanup finds it through m_created.
    case -3:
        return !UnitTestManager::AddAccountUsers({userOf(email2), userOf(kInvalidUserEmail)});
    case -4: {
        // The service must refuse to remove the caller, who is also the last administrator when
        // the account has no other. Nobody else is asked to go: the account keeps its users.
        const QString caller = UnitTestManager::GetLoginManager()
                                   ? UnitTestManager::GetLoginManager()->GetHelixidInfo().GetUserEmail()
                                   : QString();
        for (const AccountUserInfo& user : listWithAdmins()) {
            if (!caller.isEmpty() && user.GetUserEmail().compare(caller, Qt::CaseInsensitive) == 0) {
                return !UnitTestManager::DeleteAccountUsers({user});
            }
        }
        return false;
    }
    // An empty address must be refused just as the malformed one in the next case.
    case -7:
        return !UnitTestManager::AddAccountUser(userOf(QString()));
    case -8:
        return !UnitTestManager::AddAccountUser(userOf(kInvalidUserEmail));
    default:
        return false;
    }
}

} // namespace kvo
