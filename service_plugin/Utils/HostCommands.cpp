/*
 * Hands the command refresh to the thread that owns the main window.
 */
#include "service_plugin/Utils/HostCommands.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QMetaObject>
#include <QPointer>

namespace kvo::HostCommands {

void Refresh()
{
    const KvoApplication* app = KvoApplication::Instance();
    KvoMainWindow* window = app ? app->GetMainWindow() : nullptr;
    if (!window) {
        return;
    }
    // Direct on the window's thread, queued from any other.
    const QPointer<KvoMainWindow> guarded(window);
    QMetaObject::invokeMethod(
        window,
        [guarded] {
            // A queued call runs later, when the window may already be destroyed; the QPointer is
            // null then and the refresh is skipped.
            if (guarded) {
                guarded->RefreshCommands();
            }
        },
        Qt::AutoConnection);
}

} // namespace kvo::HostCommands
