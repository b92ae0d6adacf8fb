/*
 * Fills a combo box with groups and turns its current entry into the matching record and back.
 * SetUpComboBox puts a sorting proxy between the group manager's model and the combo box, and the
 * later calls depend on the three pointers it stores. Combo box entries are therefore proxy rows
 * while the record list is indexed by model rows, so GetCurrent and SetCurrent map between the
 * two. Without a successful setup the lookups give null or an empty list, and SetModelGroups does
 * nothing.
 */
#include "service_plugin/Dialogs/GroupComboboxMediator.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupModel.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include <QComboBox>

namespace kvo {

const QString GroupComboboxMediator::sm_comboBoxLastUsed = QStringLiteral("Last Used");

GroupComboBoxSortFilterProxyModel::GroupComboBoxSortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

GroupComboBoxSortFilterProxyModel::~GroupComboBoxSortFilterProxyModel() = default;

// The pseudo-group comes first in the ascending sort that SetUpComboBox asks for; a descending
// sort would put it last. Other pairs go to the base comparison, which applies the proxy's case
// sensitivity.
bool GroupComboBoxSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    if (l.type() == QVariant::String && r.type() == QVariant::String) {
        if (l.toString() == GroupComboboxMediator::sm_comboBoxLastUsed) {
            return true;
        }
        if (r.toString() == GroupComboboxMediator::sm_comboBoxLastUsed) {
            return false;
        }
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

GroupComboboxMediator::GroupComboboxMediator() = default;

GroupComboboxMediator::~GroupComboboxMediator() = default;

bool GroupComboboxMediator::SetUpComboBox(QComboBox* comboBox, const QString& key, const QString& role,
                                          bool includePending)
{
    // Cleared before the null check, so a call that never reaches the listing does not report an
    // older failure.
    m_lastFailure.reset();
    if (!comboBox) {
        return false;
    }
    GroupModel* model = nullptr;
    try {
        model = DialogHooks::GetGroupManager().GetGroupModel(key, role, includePending);
    } catch (...) {
        // Constructing the converted exception logs it; the caller may ask for it.
        m_lastFailure = ServiceException::Capture(logsrc::GroupComboboxMediator, __LINE__);
        return false;
    }
    if (!model) {
        return false;
    }
    auto* proxy = new GroupComboBoxSortFilterProxyModel(comboBox);
    proxy->setSourceModel(model);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy->sort(GroupModel::GroupNameColumn, Qt::AscendingOrder);
    comboBox->setModel(proxy);
    comboBox->setModelColumn(GroupModel::GroupNameColumn);
    // Stored after the last step that can return early, so a failed call leaves an earlier binding
    // in place.
    m_comboBox = comboBox;
    m_groupModel = model;
    m_proxy = proxy;
    return true;
}

const AccountGroupInfo* GroupComboboxMediator::GetCurrent() const
{
    if (!m_comboBox || !m_proxy || !m_groupModel || m_comboBox->currentIndex() < 0) {
        return nullptr;
    }
    // With model rows "Last Used", "beta", "Alpha" the chooser shows "Last Used", "Alpha", "beta",
    // so entry 1 is model row 2.
    const QModelIndex source =
        m_proxy->mapToSource(m_proxy->index(m_comboBox->currentIndex(), GroupModel::GroupIdColumn));
    const QList<AccountGroupInfo>& groups = m_groupModel->GetGroups();
    if (!source.isValid() || source.row() >= groups.size()) {
        return nullptr;
    }
    return &groups[source.row()];
}

const AccountGroupInfo* GroupComboboxMediator::SetCurrent(int groupId)
{
    if (!m_groupModel || groupId < 1) {
        return nullptr;
    }
    const QList<AccountGroupInfo>& groups = m_groupModel->GetGroups();
    for (int row = 0; row < groups.size(); ++row) {
        if (groups[row].GetGroupId() != groupId) {
            continue;
        }
        if (m_proxy && m_comboBox) {
            const QModelIndex proxyIndex =
                m_proxy->mapFromSource(m_groupModel->index(row, GroupModel::GroupIdColumn));
            m_comboBox->setCurrentIndex(proxyIndex.row());
        }
        return &groups[row];
    }
    return nullptr;
}

const QList<AccountGroupInfo>& GroupComboboxMediator::GetGroupList() const
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const QList<AccountGroupInfo> none;
    return m_groupModel ? m_groupModel->GetGroups() : none;
}

void GroupComboboxMediator::SetModelGroups(const QList<AccountGroupInfo>& groups)
{
    if (m_groupModel) {
        m_groupModel->SetGroups(groups);
    }
}

} // namespace kvo
