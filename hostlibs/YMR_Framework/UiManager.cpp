#include "YMR_Framework/UiManager.h"

#include <QAction>

#include <vector>

namespace kvo {

UiManager::UiManager() = default;

UiManager::~UiManager()
{
    for (auto& [action, entry] : m_actions) {
        QObject::disconnect(entry.triggered);
        QObject::disconnect(entry.destroyed);
    }
}

void UiManager::RegisterAction(QAction* action, Trigger trigger, EnableRule rule)
{
    if (!action) {
        return;
    }
    auto found = m_actions.find(action);
    if (found != m_actions.end()) {
        QObject::disconnect(found->second.triggered);
        QObject::disconnect(found->second.destroyed);
        m_actions.erase(found);
    }
    Entry entry;
    entry.rule = std::move(rule);
    entry.triggered = connect(action, &QAction::triggered, this, [this, trigger = std::move(trigger)] {
        if (trigger) {
            trigger();
        }
        // What a command did (a publish, a sign-in) changes what the others may do: as a host
        // does on idle, every rule runs again once the command has returned.
        UpdateAll();
    });
    entry.destroyed = connect(action, &QObject::destroyed, this, [this, action] { m_actions.erase(action); });
    m_actions.emplace(action, std::move(entry));
    UpdateAction(action);
}

bool UiManager::IsRegistered(QAction* action) const
{
    return m_actions.count(action) != 0;
}

void UiManager::UpdateAction(QAction* action)
{
    const auto found = m_actions.find(action);
    if (found != m_actions.end() && found->second.rule) {
        found->second.rule(action);
    }
}

void UiManager::UpdateAll()
{
    // A rule may not register or remove actions; walk a copy of the keys all the same.
    std::vector<QAction*> actions;
    for (const auto& item : m_actions) {
        actions.push_back(item.first);
    }
    for (QAction* action : actions) {
        UpdateAction(action);
    }
}

} // namespace kvo
