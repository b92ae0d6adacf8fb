/*
 * Filters what the page's script may do with the callback object, passing on property reads, type
 * registration and the one group method.
 */
#include "service_plugin/Core/StartPageCallback.h"

namespace kvo {

// The index counts inherited methods too, as does the id that qt_metacall receives, so the two
// compare directly.
StartPageCallback::StartPageCallback(std::function<void(int)> groupPicked, QObject* parent)
    : StartPageCallbackMethods(parent), m_allowed(staticMetaObject.indexOfMethod("OnUserGroupsChanged(int)"))
{
    m_groupPicked = std::move(groupPicked);
}

int StartPageCallback::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    const bool allowed =
        call == QMetaObject::ReadProperty || call == QMetaObject::QueryPropertyDesignable ||
        call == QMetaObject::QueryPropertyScriptable || call == QMetaObject::QueryPropertyStored ||
        call == QMetaObject::QueryPropertyEditable || call == QMetaObject::QueryPropertyUser ||
        call == QMetaObject::RegisterMethodArgumentMetaType ||
        call == QMetaObject::RegisterPropertyMetaType ||
        (call == QMetaObject::InvokeMetaMethod && id == m_allowed);
    // A negative result tells Qt's meta-call chain that the call is dealt with, so no further
    // class tries it.
    if (!allowed) {
        return -1;
    }
    return StartPageCallbackMethods::qt_metacall(call, id, arguments);
}

} // namespace kvo
