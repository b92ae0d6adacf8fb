/*
 * Keeps one process-wide set of replaceable callbacks and routes the static calls through it.
 * Setters move a function into the shared table; callers fetch it into a local and invoke it only
 * when it is non-empty, so an unset hook gives a default value or does nothing.
 */
#include "service_plugin/Managers/ManagerHooks.h"

#include "service_plugin/Common/HookTable.h"

namespace kvo {

namespace {

struct ManagerHookSet
{
    ManagerHooks::PreferenceFunction preference;
    ManagerHooks::InteractiveFunction interactive;
    ManagerHooks::RunDialogFunction runDialog;
    ManagerHooks::ActionFunction savePreference;
    ManagerHooks::ActionFunction refreshStartPage;
};

HookTable<ManagerHookSet>& managerHooks()
{
    // Built on first use, so a setter that runs during another file's static initialization still
    // finds a constructed table.
    static HookTable<ManagerHookSet> table;
    return table;
}

} // namespace

void ManagerHooks::SetUserPreference(PreferenceFunction function)
{
    managerHooks().Set(&ManagerHookSet::preference, std::move(function));
}

void ManagerHooks::SetInteractive(InteractiveFunction function)
{
    managerHooks().Set(&ManagerHookSet::interactive, std::move(function));
}

void ManagerHooks::SetRunDialog(RunDialogFunction function)
{
    managerHooks().Set(&ManagerHookSet::runDialog, std::move(function));
}

void ManagerHooks::SetSaveUserPreference(ActionFunction function)
{
    managerHooks().Set(&ManagerHookSet::savePreference, std::move(function));
}

void ManagerHooks::SetRefreshStartPage(ActionFunction function)
{
    managerHooks().Set(&ManagerHookSet::refreshStartPage, std::move(function));
}

void ManagerHooks::Reset()
{
    managerHooks().Reset();
}

UserPreferenceInfo ManagerHooks::GetUserPreference()
{
    const PreferenceFunction f = managerHooks().Get(&ManagerHookSet::preference);
    // The test comes first because calling an empty std::function throws std::bad_function_call.
    return f ? f() : UserPreferenceInfo();
}

bool ManagerHooks::IsInteractive()
{
    const InteractiveFunction f = managerHooks().Get(&ManagerHookSet::interactive);
    return f && f();
}

void ManagerHooks::RunDialog(Dialog dialog, const AccessInfo& group)
{
    // The local f keeps the callable alive for the whole dialog, even if the hook is replaced or
    // reset meanwhile.
    if (const RunDialogFunction f = managerHooks().Get(&ManagerHookSet::runDialog)) {
        f(dialog, group);
    }
}

void ManagerHooks::SaveUserPreference()
{
    if (const ActionFunction f = managerHooks().Get(&ManagerHookSet::savePreference)) {
        f();
    }
}

void ManagerHooks::RefreshStartPage()
{
    if (const ActionFunction f = managerHooks().Get(&ManagerHookSet::refreshStartPage)) {
        f();
    }
}

void ManagerHooks::RunAdministrationDialog(Dialog dialog)
{
    if (!IsInteractive()) {
        return;
    }
    // The group is taken before the dialog opens. RunDialog reports no result, so saving and
    // refreshing follow however the dialog was closed.
    RunDialog(dialog, GetUserPreference().GetEffectiveGroup());
    SaveUserPreference();
    RefreshStartPage();
}

} // namespace kvo
