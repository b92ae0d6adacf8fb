#pragma once
// What the dialogs and widgets need from the service singleton, which sits a layer above them:
// its user preference, group, access, notification and model managers, the start page's pending refresh
// word, and the system browser. The service sets them when it loads and resets them when it goes;
// tests set their own.
//
// Without a setting: the preference and group managers are ones kept here for the process (an
// empty preference, models of their own); no access manager means no accounts; the notification
// manager is one made from the host's settings. Refresh requests are kept in a word here until
// the start page takes them (TakeStartPageRefresh) or a receiver is set.
//
// The browser opens https addresses only, and only on an interactive host; the opener can be
// replaced (tests capture the address). GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QUrl>

#include <functional>

namespace kvo {

class AccessManager;
class FernwaveManager;
class GroupManager;
class ModelManager;
class UserPreferenceManager;

class YMR_SERVICE_EXPORT DialogHooks
{
public:
    // The start page's pending refresh bits.
    enum StartPageRefresh
    {
        OnlineModelsChanged = 1,
        PreferredGroupChanged = 2,
        GroupsChanged = 4
    };
    using RefreshFunction = std::function<void(int bits)>;
    // True when the address was handed to a browser.
    using BrowserFunction = std::function<bool(const QUrl& url)>;

    // Not owned; null goes back to the default.
    static void SetUserPreferenceManager(UserPreferenceManager* manager);
    static void SetGroupManager(GroupManager* manager);
    static void SetAccessManager(AccessManager* manager);
    static void SetFernwaveManager(FernwaveManager* manager);
    static void SetModelManager(ModelManager* manager);
    static void SetStartPageRefresh(RefreshFunction function);
    static void SetBrowser(BrowserFunction function);
    // Everything back to the defaults (the kept refresh word emptied).
    static void Reset();

    static UserPreferenceManager& GetUserPreferenceManager();
    static GroupManager& GetGroupManager();
    // Null when none is set.
    static AccessManager* GetAccessManager();
    static FernwaveManager& GetFernwaveManager();
    // The service's model manager; without one, a manager kept here for the process.
    static ModelManager& GetModelManager();

    // ORs bits into the start page's pending refresh word.
    static void RequestStartPageRefresh(int bits);
    // The bits kept since the last call (only while no receiver is set), then none.
    static int TakeStartPageRefresh();

    // False, without opening anything, for an address that is not https or on a host without a
    // user; otherwise what the browser says.
    static bool OpenUrl(const QUrl& url);

private:
    DialogHooks() = delete;
};

} // namespace kvo
