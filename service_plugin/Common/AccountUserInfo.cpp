/*
 * Holds one account user and answers two questions about it: whether two records mean the same
 * person, and which role and status the user gets in a group by default. Sorting uses the e-mail
 * alone, while equality falls back to other keys.
 */
#include "service_plugin/Common/AccountUserInfo.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

AccountUserInfo::AccountUserInfo(const QString& helixidId, const QString& userEmail)
    : m_helixidId(helixidId), m_userEmail(userEmail)
{
}

AccountUserInfo::AccountUserInfo(int userId, const QString& helixidId, const QString& userEmail,
                                 int adminFlag, const QDateTime& creationDate,
                                 const QDateTime& modificationDate, const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_userId(userId),
      m_helixidId(helixidId), m_userEmail(userEmail), m_adminFlag(adminFlag)
{
}

AccountUserInfo::AccountUserInfo(const AccountUserInfo& other) = default;
AccountUserInfo& AccountUserInfo::operator=(const AccountUserInfo& other) = default;
AccountUserInfo::~AccountUserInfo() = default;

bool AccountUserInfo::operator==(const AccountUserInfo& other) const
{
    // The first key that both records carry decides alone: with different e-mails they are unequal
    // even if both have user id 5.
    if (!m_userEmail.isEmpty() && !other.m_userEmail.isEmpty()) {
        return m_userEmail.compare(other.m_userEmail, Qt::CaseInsensitive) == 0;
    }
    if (!m_helixidId.isEmpty() && !other.m_helixidId.isEmpty()) {
        return m_helixidId == other.m_helixidId;
    }
    // Two default-built records end here and are equal, as both ids are 0.
    return m_userId == other.m_userId;
}

bool AccountUserInfo::operator<(const AccountUserInfo& other) const
{
    return m_userEmail.compare(other.m_userEmail, Qt::CaseInsensitive) < 0;
}

QString AccountUserInfo::GetDefaultGroupUserRole() const
{
    // Any non-zero flag counts as administrator, not just 1.
    return m_adminFlag != 0 ? kstr_ROLE_ADMIN : kstr_ROLE_READER;
}

QString AccountUserInfo::GetDefaultGroupStatus() const
{
    return m_adminFlag != 0 ? kstr_STATUS_ACCEPTED : kstr_STATUS_PENDING;
}

} // namespace kvo
