#pragma once
// The object that the start page's script sees as "ServiceCallback": its one callable is
// OnUserGroupsChanged(int), which tells the start page that the user picked a group. The script
// bridge shows every QObject's slots and properties too; calls of those (deleteLater, writing
// objectName) are refused here, so nothing else of the plug-in is reachable from the page.
// GUI thread.

#include <QObject>

#include <functional>

namespace kvo {

class StartPageCallbackMethods : public QObject
{
    Q_OBJECT
public:
    explicit StartPageCallbackMethods(QObject* parent) : QObject(parent) {}

    Q_INVOKABLE void OnUserGroupsChanged(int groupId)
    {
        if (m_groupPicked) {
            m_groupPicked(groupId);
        }
    }

protected:
    std::function<void(int)> m_groupPicked;
};

class StartPageCallback : public StartPageCallbackMethods
{
public:
    StartPageCallback(std::function<void(int)> groupPicked, QObject* parent);

    // Lets through reading properties and the group callback; every other call does nothing.
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    int m_allowed;
};

} // namespace kvo
