#pragma once
// The signed-in user's preferences kept on the service: the format version, the personal text
// of invitations, the default group and the group used last. Reads and writes its own JSON form.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT UserPreferenceInfo : public ResourceInfo
{
public:
    static const QString CurrentVersion; // "2.0.0"

    UserPreferenceInfo(const AccessInfo& defaultGroup = AccessInfo(),
                       const AccessInfo& lastUsedGroup = AccessInfo(),
                       const QString& version = CurrentVersion,
                       const QString& personalizedInvitationMessage = QString(),
                       const QDateTime& creationDate = QDateTime(),
                       const QDateTime& modificationDate = QDateTime(),
                       const QString& modificationUser = QString());
    UserPreferenceInfo(const UserPreferenceInfo& other);
    UserPreferenceInfo& operator=(const UserPreferenceInfo& other);
    ~UserPreferenceInfo();

    // Version, message and both groups equal; the base fields are not compared.
    bool operator==(const UserPreferenceInfo& other) const;
    bool operator!=(const UserPreferenceInfo& other) const { return !(*this == other); }

    const QString& GetVersion() const { return m_version; }
    const QString& GetPersonalizedInvitationMessage() const { return m_personalizedInvitationMessage; }
    const AccessInfo& GetDefaultGroup() const { return m_defaultGroup; }
    const AccessInfo& GetLastUsedGroup() const { return m_lastUsedGroup; }
    void SetVersion(const QString& value) { m_version = value; }
    void SetPersonalizedInvitationMessage(const QString& value) { m_personalizedInvitationMessage = value; }
    void SetDefaultGroup(const AccessInfo& value) { m_defaultGroup = value; }
    void SetLastUsedGroup(const AccessInfo& value) { m_lastUsedGroup = value; }

    // The default group when it is a usable group; else the last used group when it is valid
    // (with or without a group); else the service's current access record.
    AccessInfo GetEffectiveGroup() const;
    // The default group is not usable: invalid, without an account, or GroupId below 1.
    bool IsUsingLastUsedGroup() const;

    // A missing "Version" gives CurrentVersion; the message is percent-decoded (UTF-8); a missing
    // group empties its record. Never fails.
    void FromDict(const QMap<QString, QVariant>& dict);
    // Throws ServiceException 0x701 on unparsable text, leaving the record unchanged.
    void FromJson(const QString& text);
    // {"Version": "..","PersonalizedInvitationMessage": "<percent-encoded>","DefaultGroup": {..},
    //  "LastUsedGroup": {..}} on one line.
    QString ToJson() const;

private:
    QString m_version;
    QString m_personalizedInvitationMessage;
    AccessInfo m_defaultGroup;
    AccessInfo m_lastUsedGroup;
};

} // namespace kvo
