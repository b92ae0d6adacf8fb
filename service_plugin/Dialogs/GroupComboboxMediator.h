#pragma once
// Binds a group chooser (QComboBox) to the group manager's shared item model of the signed-in
// user's groups, sorted by display text without regard to case with the pseudo-group "Last Used"
// first, and translates between the chooser's entry and the group record behind it.
//
// A plain value: copies drive the same combo box. The model belongs to the group manager and is
// shared per key (callers pass the login name), so setting up a second chooser with the same key
// refills the first one's list; the records GetCurrent / SetCurrent return point into that list
// and stay valid until it is refilled. Exported for the scenario plug-in. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>

class QComboBox;

namespace kvo {

class GroupModel;
class ServiceException;

// Sorts the display texts; "Last Used" before everything else.
class YMR_SERVICE_EXPORT GroupComboBoxSortFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit GroupComboBoxSortFilterProxyModel(QObject* parent);
    ~GroupComboBoxSortFilterProxyModel() override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class YMR_SERVICE_EXPORT GroupComboboxMediator
{
public:
    // The name of the pseudo-group that stands for the group used last.
    static const QString sm_comboBoxLastUsed;

    GroupComboboxMediator();
    ~GroupComboboxMediator();

    // Fills the group manager's model under key with the signed-in user's groups in role (with or
    // without pending memberships) and shows it in comboBox through a sorting proxy (a child of
    // the combo box). False, the mediator unchanged, for a null combo box or a failed listing (the
    // failure is logged and kept for GetLastFailure); an empty list gives true.
    bool SetUpComboBox(QComboBox* comboBox, const QString& key, const QString& role, bool includePending);
    // Why the last SetUpComboBox failed to list the groups, so that callers can say so; null after
    // a listing that succeeded or was not tried.
    std::shared_ptr<ServiceException> GetLastFailure() const { return m_lastFailure; }
    // The group of the current entry; null without a combo box or entry.
    const AccountGroupInfo* GetCurrent() const;
    // Selects the first group of the model with the id and returns it; null (selection unchanged)
    // without a model, for an id below 1 or when no group has it.
    const AccountGroupInfo* SetCurrent(int groupId);
    // Needs a successful SetUpComboBox.
    const QList<AccountGroupInfo>& GetGroupList() const;
    void SetModelGroups(const QList<AccountGroupInfo>& groups);

    QComboBox* GetComboBox() const { return m_comboBox; }

private:
    QComboBox* m_comboBox = nullptr;
    GroupModel* m_groupModel = nullptr;
    GroupComboBoxSortFilterProxyModel* m_proxy = nullptr;
    std::shared_ptr<ServiceException> m_lastFailure;
};

} // namespace kvo
