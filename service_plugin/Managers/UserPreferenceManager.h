#pragma once
// The signed-in user's preferences (default group, group used last, personal invitation text):
// kept on the service under "/api/user/@me/preference" and cached here. Dialogs and the start page
// change only the cache (SetUserPreference marks it modified); the cache goes back to the service
// when a caller saves it (forced at sign-out, otherwise only when modified).
//
// Thread safety: the cache and its modified flag are guarded by one non-recursive mutex, taken
// only around reads and writes of the two, never across a request; every function may be called
// from any thread. Requests go to the current access of the service (ServiceHooks) and wait.
//
// Failures: GetUserPreference(true) throws ServiceException (0x1401 with the service's message
// when the request fails), SaveUserPreferenceOrThrow the save's failure (0x1402). LoadUserPreference
// and SaveUserPreference never throw: a failure is logged and dropped, the cache (and for a save
// the modified flag) then stays as it was.

#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QMutex>
#include <QObject>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT UserPreferenceManager : public QObject
{
    Q_OBJECT
public:
    UserPreferenceManager();
    ~UserPreferenceManager() override;

    // reload false: a copy of the cache. reload true: the service's record, which then becomes the
    // cache with the modified flag cleared.
    UserPreferenceInfo GetUserPreference(bool reload);
    // Fetches the record; when its last used group is not a usable group, the first of the user's
    // groups that is not pending takes its place (none: it stays). Cache = result, not modified.
    void LoadUserPreference();
    // Sends a copy of the cache when force is set or the cache is modified; after success the
    // sent copy is the cache and the flag is cleared.
    void SaveUserPreference(bool force);
    // The same save for callers that tell the user: a failure is thrown as ServiceException.
    void SaveUserPreferenceOrThrow(bool force);
    // Takes the record and marks the cache modified, unless it equals the cache (version, message
    // and both groups; dates and the modifying user do not count).
    void SetUserPreference(const UserPreferenceInfo& preference);
    // Back to an empty record of the current version; the modified flag keeps its value.
    void ClearUserPreference();
    bool IsUserPreferenceModified();
    // The host setting "DefaultInvitationMessage", trimmed; "Please accept my invitation." when
    // the setting or the host is missing.
    QString GetDefaultInvitationMessage() const;

private:
    void InitializeUserPreference(const UserPreferenceInfo& preference);
    static UserPreferenceInfo clearedPreference();

    QMutex m_mutex;
    bool m_modified = false;
    UserPreferenceInfo m_preference;
};

} // namespace kvo
