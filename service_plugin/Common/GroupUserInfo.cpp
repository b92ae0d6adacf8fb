/*
 * Holds a user's group membership and works out the role that counts in practice. The stored role
 * text may be empty or unknown, so callers that need a usable role take the effective one, which
 * draws on the administrator flag, the stored text and the role list of ServiceUtil.
 */
#include "service_plugin/Common/GroupUserInfo.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"

namespace kvo {

// Leaves the dates and modification user of the base at their defaults.
GroupUserInfo::GroupUserInfo(int groupId, int userId, const QString& groupUserRole,
                             const QString& groupStatus, const QString& groupInvitation,
                             const QString& fernwaveInvitationUrl, const QString& userEmail,
                             const QString& groupName, int adminFlag)
    : m_groupId(groupId), m_userId(userId), m_groupUserRole(groupUserRole), m_groupStatus(groupStatus),
      m_groupInvitation(groupInvitation), m_fernwaveInvitationUrl(fernwaveInvitationUrl),
      m_userEmail(userEmail), m_groupName(groupName), m_adminFlag(adminFlag)
{
}

// The last three parameters have no defaults in the header. With defaults, a call with nine
// arguments would match both constructors and not compile.
GroupUserInfo::GroupUserInfo(int groupId, int userId, const QString& groupUserRole,
                             const QString& groupStatus, const QString& groupInvitation,
                             const QString& fernwaveInvitationUrl, const QString& userEmail,
                             const QString& groupName, int adminFlag, const QDateTime& creationDate,
                             const QDateTime& modificationDate, const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_groupId(groupId), m_userId(userId),
      m_groupUserRole(groupUserRole), m_groupStatus(groupStatus), m_groupInvitation(groupInvitation),
      m_fernwaveInvitationUrl(fernwaveInvitationUrl), m_userEmail(userEmail), m_groupName(groupName),
      m_adminFlag(adminFlag)
{
}

GroupUserInfo::GroupUserInfo(const GroupUserInfo& other) = default;
GroupUserInfo& GroupUserInfo::operator=(const GroupUserInfo& other) = default;
GroupUserInfo::~GroupUserInfo() = default;

QString GroupUserInfo::GetEffectiveGroupUserRole() const
{
    // The flag is tested first and outranks the stored role: flag 1 with role "Reader" gives
    // "Admin".
    if (m_adminFlag != 0) {
        return kstr_ROLE_ADMIN;
    }
    // The security manager's role test: "Admin" or a key of the assignable roles.
    if (m_groupUserRole == kstr_ROLE_ADMIN ||
        ServiceUtil::GetAvailableGroupUserRoles().contains(m_groupUserRole)) {
        return m_groupUserRole;
    }
    // An empty or unrecognised role falls back to reading only, so a bad text can't grant more.
    return kstr_ROLE_READER;
}

} // namespace kvo
