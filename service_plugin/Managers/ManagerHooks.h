#pragma once
// What the administration managers need from higher layers of the plug-in (Service fills it): the
// cached user preference (its personal invitation message and effective group), and for the
// ribbon slots whether the host runs interactively, the administration dialogs, saving the
// preference when it changed and the start page's pending refresh.
//
// Each is a settable function; until it is set, the preference is an empty record of the current
// version, the host is not interactive (so the slots open nothing and save nothing), and the
// other calls do nothing. Set them when the plug-in loads; the preference may be read from any
// thread, the rest is called on the GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <functional>

namespace kvo {

class YMR_SERVICE_EXPORT ManagerHooks
{
public:
    enum class Dialog
    {
        ManageGroups,
        GroupDetail,
        ManageGroupUsers,
        ManageUsers,
    };

    using PreferenceFunction = std::function<UserPreferenceInfo()>;
    using InteractiveFunction = std::function<bool()>;
    // Runs the dialog modally over the host's main window for the group.
    using RunDialogFunction = std::function<void(Dialog dialog, const AccessInfo& group)>;
    using ActionFunction = std::function<void()>;

    static void SetUserPreference(PreferenceFunction function);
    static void SetInteractive(InteractiveFunction function);
    static void SetRunDialog(RunDialogFunction function);
    // Saves the user preference when it was changed (not forced).
    static void SetSaveUserPreference(ActionFunction function);
    // Has the start page run its pending refresh requests.
    static void SetRefreshStartPage(ActionFunction function);
    // Back to the defaults above.
    static void Reset();

    static UserPreferenceInfo GetUserPreference();
    static bool IsInteractive();
    static void RunDialog(Dialog dialog, const AccessInfo& group);
    static void SaveUserPreference();
    static void RefreshStartPage();

    // The steps of the administration slots: on an interactive host, the dialog for the effective
    // group of the cached preference, then the preference saved when changed and the start page
    // refreshed.
    static void RunAdministrationDialog(Dialog dialog);

private:
    ManagerHooks() = delete;
};

} // namespace kvo
