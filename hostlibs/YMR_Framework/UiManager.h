#pragma once
// The host's registry of plug-in actions: each action has a trigger (run when the action is
// triggered) and an enable rule (sets the action's enabled state and may change its text), run
// whenever the host updates the action, and every rule again after each trigger has returned. A
// registration ends with its action.
//
// GUI thread only.

#include <QObject>

#include <functional>
#include <map>

class QAction;

namespace kvo {

class UiManager : public QObject
{
    Q_OBJECT
public:
    using Trigger = std::function<void()>;
    using EnableRule = std::function<void(QAction*)>;

    UiManager();
    ~UiManager() override;

    // Registers action (not owned); registering it again replaces trigger and rule. The rule runs
    // once right away.
    void RegisterAction(QAction* action, Trigger trigger, EnableRule rule);
    bool IsRegistered(QAction* action) const;
    // Runs the action's enable rule; nothing for an action that is not registered.
    void UpdateAction(QAction* action);
    // Runs every rule.
    void UpdateAll();

private:
    struct Entry
    {
        EnableRule rule;
        QMetaObject::Connection triggered;
        QMetaObject::Connection destroyed;
    };
    std::map<QAction*, Entry> m_actions;
};

} // namespace kvo
