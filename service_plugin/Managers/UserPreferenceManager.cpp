/*
 * Keeps a cached copy of the user's preference record and moves it to and from the service.
 * Fetching and saving both end in InitializeUserPreference, which stores the record and clears the
 * modified flag, while SetUserPreference changes the cache and sets the flag. Requests work on
 * local copies, so the mutex is held only while the two fields are touched.
 */
#include "service_plugin/Managers/UserPreferenceManager.h"

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Operations/Http/UserPreference/OpGetUserPreference.h"
#include "service_plugin/Operations/Http/UserPreference/OpSaveUserPreference.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Framework/KvoApplication.h"

#include <QMutexLocker>
#include <QSettings>

namespace kvo {

namespace {

// Judges by the fields alone, without a request: host, valid address, account and a group id of at
// least 1 must all be present.
bool isReachableGroup(const AccessInfo& group)
{
    return !group.GetServiceHost().isEmpty() && group.GetUrl(true).isValid() &&
           !group.GetAccountId().isEmpty() && group.GetGroupId() >= 1;
}

} // namespace

UserPreferenceManager::UserPreferenceManager() : m_preference(clearedPreference()) {}

UserPreferenceManager::~UserPreferenceManager() = default;

UserPreferenceInfo UserPreferenceManager::clearedPreference()
{
    return UserPreferenceInfo();
}

UserPreferenceInfo UserPreferenceManager::GetUserPreference(bool reload)
{
    if (!reload) {
        QMutexLocker lock(&m_mutex);
        return m_preference;
    }
    try {
        OpGetUserPreference op;
        op.Initialize(ServiceHooks::GetCurrentAccess(), true);
        op.ExecuteOrThrow(logsrc::UserPreferenceManager, SEC_READ_PREFERENCE);
        const UserPreferenceInfo preference = op.GetUserPreference();
        // The lock of the cached branch is not held here; InitializeUserPreference takes the mutex
        // itself and would deadlock otherwise.
        InitializeUserPreference(preference);
        return preference;
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserPreferenceManager, __LINE__);
    }
}

void UserPreferenceManager::LoadUserPreference()
{
    try {
        UserPreferenceInfo preference = GetUserPreference(true);
        if (!isReachableGroup(preference.GetLastUsedGroup())) {
            QList<AccountGroupInfo> groups;
            // User id 0 means the signed-in user, and false leaves pending groups out.
            UserGroupManager::ListUserGroups(ServiceHooks::GetCurrentAccess(), 0, QString(), groups, false);
            if (!groups.isEmpty()) {
                preference.SetLastUsedGroup(groups.first().GetAccessInfo());
            }
        }
        // Stores the record again with the replaced group. It counts as unmodified, so choosing a
        // default group does not by itself cause a save.
        InitializeUserPreference(preference);
    } catch (...) {
        // Logged when it was made; the load must not fail the sign-in.
        ServiceException::Capture(logsrc::UserPreferenceManager, __LINE__);
    }
}

void UserPreferenceManager::SaveUserPreferenceOrThrow(bool force)
{
    if (!force && !IsUserPreferenceModified()) {
        return;
    }
    const UserPreferenceInfo preference = GetUserPreference(false);
    OpSaveUserPreference op;
    op.Initialize(ServiceHooks::GetCurrentAccess(), preference);
    // Throws on failure, so the line below, which clears the modified flag, is reached only after
    // a successful save.
    op.ExecuteOrThrow(logsrc::UserPreferenceManager, SEC_WRITE_PREFERENCE);
    InitializeUserPreference(preference);
}

void UserPreferenceManager::SaveUserPreference(bool force)
{
    try {
        SaveUserPreferenceOrThrow(force);
    } catch (...) {
        // Logged when it was made; the flag stays set, so a later save tries again.
        ServiceException::Capture(logsrc::UserPreferenceManager, __LINE__);
    }
}

void UserPreferenceManager::SetUserPreference(const UserPreferenceInfo& preference)
{
    QMutexLocker lock(&m_mutex);
    // Setting an equal record changes nothing and so does not trigger a later unforced save.
    if (preference != m_preference) {
        m_preference = preference;
        m_modified = true;
    }
}

void UserPreferenceManager::ClearUserPreference()
{
    QMutexLocker lock(&m_mutex);
    m_preference = clearedPreference();
}

bool UserPreferenceManager::IsUserPreferenceModified()
{
    QMutexLocker lock(&m_mutex);
    return m_modified;
}

QString UserPreferenceManager::GetDefaultInvitationMessage() const
{
    const QString fallback = tr("Please accept my invitation.");
    const KvoApplication* app = KvoApplication::Instance();
    const QSettings* settings = app ? app->GetSettings() : nullptr;
    if (!settings) {
        return fallback;
    }
    // The fallback applies only when the setting is absent; one that is present but blank gives an
    // empty text.
    return settings->value(QStringLiteral("DefaultInvitationMessage"), fallback).toString().trimmed();
}

// The one place that clears the modified flag; call it only with a record that needs no saving.
void UserPreferenceManager::InitializeUserPreference(const UserPreferenceInfo& preference)
{
    QMutexLocker lock(&m_mutex);
    m_preference = preference;
    m_modified = false;
}

} // namespace kvo
