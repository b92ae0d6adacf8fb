/*
 * Gives dialogs one place to find the managers and callbacks they work with. Setters install what
 * the host provides; most manager getters fall back to an instance created on first need.
 * Everything lives in one state object without a lock, so calls from several threads at once are
 * not guarded against.
 */
#include "service_plugin/Widgets/DialogHooks.h"

#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"

#include <QDesktopServices>
#include <QPointer>

#include <memory>

namespace kvo {

namespace {

// The QPointer members refer to managers owned elsewhere and turn null when those are destroyed,
// after which the getters use the fallbacks. The own members are those fallbacks, and this state
// owns them.
struct DialogHookState
{
    QPointer<UserPreferenceManager> preference;
    QPointer<GroupManager> groups;
    QPointer<AccessManager> access;
    QPointer<FernwaveManager> fernwave;
    QPointer<ModelManager> models;
    DialogHooks::RefreshFunction refresh;
    DialogHooks::BrowserFunction browser;
    int pendingRefresh = 0;
    std::unique_ptr<UserPreferenceManager> ownPreference;
    std::unique_ptr<GroupManager> ownGroups;
    std::unique_ptr<FernwaveManager> ownFernwave;
    std::unique_ptr<ModelManager> ownModels;
};

DialogHookState& state()
{
    static DialogHookState s;
    return s;
}

} // namespace

void DialogHooks::SetUserPreferenceManager(UserPreferenceManager* manager)
{
    state().preference = manager;
}

void DialogHooks::SetGroupManager(GroupManager* manager)
{
    state().groups = manager;
}

void DialogHooks::SetAccessManager(AccessManager* manager)
{
    state().access = manager;
}

void DialogHooks::SetFernwaveManager(FernwaveManager* manager)
{
    state().fernwave = manager;
}

void DialogHooks::SetModelManager(ModelManager* manager)
{
    state().models = manager;
}

void DialogHooks::SetStartPageRefresh(RefreshFunction function)
{
    state().refresh = std::move(function);
}

void DialogHooks::SetBrowser(BrowserFunction function)
{
    state().browser = std::move(function);
}

// Leaves the fallback managers alive, so references that a getter handed out earlier to one of
// them stay valid. Refresh bits not yet taken are dropped.
void DialogHooks::Reset()
{
    DialogHookState& s = state();
    s.preference = nullptr;
    s.groups = nullptr;
    s.access = nullptr;
    s.fernwave = nullptr;
    s.models = nullptr;
    s.refresh = nullptr;
    s.browser = nullptr;
    s.pendingRefresh = 0;
}

// An installed manager wins even when a fallback already exists. Callers should fetch the
// reference anew rather than keep it, as a later call may return a different manager.
UserPreferenceManager& DialogHooks::GetUserPreferenceManager()
{
    DialogHookState& s = state();
    if (s.preference) {
        return *s.preference;
    }
    if (!s.ownPreference) {
        s.ownPreference = std::make_unique<UserPreferenceManager>();
    }
    return *s.ownPreference;
}

GroupManager& DialogHooks::GetGroupManager()
{
    DialogHookState& s = state();
    if (s.groups) {
        return *s.groups;
    }
    if (!s.ownGroups) {
        s.ownGroups = std::make_unique<GroupManager>();
    }
    return *s.ownGroups;
}

ModelManager& DialogHooks::GetModelManager()
{
    DialogHookState& s = state();
    if (s.models) {
        return *s.models;
    }
    if (!s.ownModels) {
        s.ownModels = std::make_unique<ModelManager>();
    }
    return *s.ownModels;
}

// Has no fallback, unlike the other getters: the result is null until a manager is installed,
// after Reset, and once the installed one is destroyed.
AccessManager* DialogHooks::GetAccessManager()
{
    return state().access;
}

FernwaveManager& DialogHooks::GetFernwaveManager()
{
    DialogHookState& s = state();
    if (s.fernwave) {
        return *s.fernwave;
    }
    if (!s.ownFernwave) {
        const KvoApplication* app = KvoApplication::Instance();
        // The settings pointer is taken once, at creation; a fallback made before the application
        // exists keeps the null it was given.
        s.ownFernwave = std::make_unique<FernwaveManager>(app ? app->GetSettings() : nullptr);
    }
    return *s.ownFernwave;
}

// With a callback the bits are delivered at once and not stored. Without one they are merged, so
// requests for 1, 4 and 4 again leave 5. Installing a callback later does not deliver them; they
// wait for TakeStartPageRefresh.
void DialogHooks::RequestStartPageRefresh(int bits)
{
    DialogHookState& s = state();
    if (s.refresh) {
        s.refresh(bits);
    } else {
        s.pendingRefresh |= bits;
    }
}

// Reads and clears, so a second call in a row returns 0.
int DialogHooks::TakeStartPageRefresh()
{
    const int bits = state().pendingRefresh;
    state().pendingRefresh = 0;
    return bits;
}

// The scheme is checked first, so an installed browser function also receives only https
// addresses, and only in an interactive run. False means refused here or reported as failed by
// whatever opened it.
bool DialogHooks::OpenUrl(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        KVO_LOG_WARN(
            logsrc::DialogHooks,
            QStringLiteral("Not opened (only https addresses are): %1").arg(url.toString()).toStdWString());
        return false;
    }
    if (!HostMessage::IsInteractive()) {
        KVO_LOG_INFO(logsrc::DialogHooks,
                     QStringLiteral("Not opened without a user: %1").arg(url.toString()).toStdWString());
        return false;
    }
    const DialogHookState& s = state();
    return s.browser ? s.browser(url) : QDesktopServices::openUrl(url);
}

} // namespace kvo
