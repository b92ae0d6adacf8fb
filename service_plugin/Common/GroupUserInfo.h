#pragma once
// A user's membership in a group: ids, role, invitation state and link, e-mail, group name and
// the administrator flag. Its JSON list form is read and written by JsonUtil.

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT GroupUserInfo : public ResourceInfo
{
public:
    GroupUserInfo(int groupId = 0, int userId = 0, const QString& groupUserRole = QString(),
                  const QString& groupStatus = QString(), const QString& groupInvitation = QString(),
                  const QString& fernwaveInvitationUrl = QString(), const QString& userEmail = QString(),
                  const QString& groupName = QString(), int adminFlag = 0);
    GroupUserInfo(int groupId, int userId, const QString& groupUserRole, const QString& groupStatus,
                  const QString& groupInvitation, const QString& fernwaveInvitationUrl,
                  const QString& userEmail, const QString& groupName, int adminFlag,
                  const QDateTime& creationDate, const QDateTime& modificationDate,
                  const QString& modificationUser);
    GroupUserInfo(const GroupUserInfo& other);
    GroupUserInfo& operator=(const GroupUserInfo& other);
    ~GroupUserInfo();

    int GetGroupId() const { return m_groupId; }
    int GetUserId() const { return m_userId; }
    const QString& GetGroupUserRole() const { return m_groupUserRole; }
    const QString& GetGroupStatus() const { return m_groupStatus; }
    const QString& GetGroupInvitation() const { return m_groupInvitation; }
    const QString& GetFernwaveInvitationUrl() const { return m_fernwaveInvitationUrl; }
    const QString& GetUserEmail() const { return m_userEmail; }
    const QString& GetGroupName() const { return m_groupName; }
    int GetAdminFlag() const { return m_adminFlag; }
    void SetGroupId(int value) { m_groupId = value; }
    void SetUserId(int value) { m_userId = value; }
    void SetGroupUserRole(const QString& value) { m_groupUserRole = value; }
    void SetGroupStatus(const QString& value) { m_groupStatus = value; }
    void SetGroupInvitation(const QString& value) { m_groupInvitation = value; }
    void SetFernwaveInvitationUrl(const QString& value) { m_fernwaveInvitationUrl = value; }
    void SetUserEmail(const QString& value) { m_userEmail = value; }
    void SetGroupName(const QString& value) { m_groupName = value; }
    void SetAdminFlag(int value) { m_adminFlag = value; }

    // "Admin" for an account administrator; else the role when it is a valid role text ("Admin"
    // or an assignable role); else "Reader".
    QString GetEffectiveGroupUserRole() const;

private:
    int m_groupId = 0;
    int m_userId = 0;
    QString m_groupUserRole;
    QString m_groupStatus;
    QString m_groupInvitation;
    QString m_fernwaveInvitationUrl;
    QString m_userEmail;
    QString m_groupName;
    int m_adminFlag = 0;
};

} // namespace kvo
