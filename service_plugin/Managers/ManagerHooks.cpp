#include "service_plugin/Managers/ManagerHooks.h"

#include <QMutex>
#include <QMutexLocker>

namespace kvo {

namespace {

struct Hooks
{
    ManagerHooks::PreferenceFunction preference;
    ManagerHooks::InteractiveFunction interactive;
    ManagerHooks::RunDialogFunction runDialog;
    ManagerHooks::ActionFunction savePreference;
    ManagerHooks::ActionFunction refreshStartPage;
};

QMutex& mutex()
{
    static QMutex m;
    return m;
}

Hooks& hooks()
{
    static Hooks h;
    return h;
}

// A copy taken under the lock, so a hook may be replaced while another thread calls it.
template <typename Member> auto hook(Member member)
{
    QMutexLocker lock(&mutex());
    return hooks().*member;
}

} // namespace

void ManagerHooks::SetUserPreference(PreferenceFunction function)
{
    QMutexLocker lock(&mutex());
    hooks().preference = std::move(function);
}

void ManagerHooks::SetInteractive(InteractiveFunction function)
{
    QMutexLocker lock(&mutex());
    hooks().interactive = std::move(function);
}

void ManagerHooks::SetRunDialog(RunDialogFunction function)
{
    QMutexLocker lock(&mutex());
    hooks().runDialog = std::move(function);
}

void ManagerHooks::SetSaveUserPreference(ActionFunction function)
{
    QMutexLocker lock(&mutex());
    hooks().savePreference = std::move(function);
}

void ManagerHooks::SetRefreshStartPage(ActionFunction function)
{
    QMutexLocker lock(&mutex());
    hooks().refreshStartPage = std::move(function);
}

void ManagerHooks::Reset()
{
    QMutexLocker lock(&mutex());
    hooks() = Hooks();
}

UserPreferenceInfo ManagerHooks::GetUserPreference()
{
    const PreferenceFunction f = hook(&Hooks::preference);
    return f ? f() : UserPreferenceInfo();
}

bool ManagerHooks::IsInteractive()
{
    const InteractiveFunction f = hook(&Hooks::interactive);
    return f && f();
}

void ManagerHooks::RunDialog(Dialog dialog, const AccessInfo& group)
{
    if (const RunDialogFunction f = hook(&Hooks::runDialog)) {
        f(dialog, group);
    }
}

void ManagerHooks::SaveUserPreference()
{
    if (const ActionFunction f = hook(&Hooks::savePreference)) {
        f();
    }
}

void ManagerHooks::RefreshStartPage()
{
    if (const ActionFunction f = hook(&Hooks::refreshStartPage)) {
        f();
    }
}

void ManagerHooks::RunAdministrationDialog(Dialog dialog)
{
    if (!IsInteractive()) {
        return;
    }
    RunDialog(dialog, GetUserPreference().GetEffectiveGroup());
    SaveUserPreference();
    RefreshStartPage();
}

} // namespace kvo
