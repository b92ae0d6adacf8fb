/*
 * Presents a list of groups to Qt views as a flat table, one row per group and one column per
 * field. Setting the groups replaces all rows and tells the views through the begin and end calls;
 * reads then go from an index, checked against the table, to the group in that row. Only the
 * description can be edited, and the edit stays in this model's copy of the list.
 */
#include "service_plugin/Managers/GroupModel.h"

#include "service_plugin/Common/ServiceUtil.h"

namespace kvo {

GroupModel::GroupModel(QObject* parent) : QAbstractItemModel(parent) {}

GroupModel::~GroupModel() = default;

void GroupModel::SetGroups(const QList<AccountGroupInfo>& groups)
{
    // Qt wants the first and last row, both included: three groups are rows 0 to 2. An empty list
    // would give 0 to -1, so both halves skip that case. Each change to the list has to sit
    // between its begin and end call, or attached views would work with a wrong row count.
    if (!m_groups.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_groups.size() - 1);
        m_groups.clear();
        endRemoveRows();
    }
    if (groups.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), 0, groups.size() - 1);
    m_groups = groups;
    endInsertRows();
}

// Guards the list access in the methods below. The model check matters because an index of another
// model, such as a proxy, can have row numbers that mean other rows here. The row check also
// catches an index kept from before a refill with fewer groups.
bool GroupModel::isCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() >= 0 && index.row() < m_groups.size() &&
           index.column() >= 0 && index.column() < ColumnCount;
}

QModelIndex GroupModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only cells that exist: item views and the model tester probe beyond the table.
    if (parent.isValid() || row < 0 || row >= m_groups.size() || column < 0 || column >= ColumnCount) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex GroupModel::parent(const QModelIndex&) const
{
    // An invalid parent marks each cell as top level, which fits the row and column counts of 0
    // below any cell.
    return QModelIndex();
}

int GroupModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: cells have no children.
    return parent.isValid() ? 0 : m_groups.size();
}

int GroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GroupModel::data(const QModelIndex& index, int role) const
{
    // Display and edit roles give the same value, so an editor opens with the text that the cell
    // shows.
    if (!isCell(index) || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    const AccountGroupInfo& group = m_groups.at(index.row());
    switch (index.column()) {
    case GroupIdColumn:
        return group.GetGroupId();
    case GroupNameColumn:
        // The "Last Used" entry is shown by its bare name, while other groups are shown with their
        // account. The comparison uses the translated text, so the entry has to be created with
        // the same translation to be recognised.
        return group.GetGroupName() == tr("Last Used")
                   ? group.GetGroupName()
                   : ServiceUtil::FormatGroupAccountName(group.GetGroupName(), group.GetAccountName());
    case GroupDescriptionColumn:
        return group.GetGroupDescription();
    case UserCountColumn:
        return group.GetUserCount();
    case GroupDiskUsageColumn:
        return group.GetGroupDiskUsage();
    case FernwaveIdColumn:
        return group.GetFernwaveGroupId();
    case CreationDateColumn:
        return group.GetCreationDate();
    case ModificationDateColumn:
        return group.GetModificationDate();
    case ModificationUserColumn:
        return group.GetModificationUser();
    default:
        return QVariant();
    }
}

bool GroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isCell(index) || role != Qt::EditRole || index.column() != GroupDescriptionColumn) {
        return false;
    }
    // Blanks at both ends are dropped: "  Bridge " is stored as "Bridge". Nothing is sent to the
    // service from here, and the next refill overwrites the edit.
    m_groups[index.row()].SetGroupDescription(value.toString().trimmed());
    // Tells all attached views to read this one cell again, not just the one that made the edit.
    emit dataChanged(index, index);
    return true;
}

QVariant GroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    // Has to name the same columns as the switch in data(); a new column needs a case in both and
    // a larger ColumnCount.
    switch (section) {
    case GroupIdColumn:
        return tr("Group ID");
    case GroupNameColumn:
        return tr("Group Name");
    case GroupDescriptionColumn:
        return tr("Group Description");
    case UserCountColumn:
        return tr("User Count");
    case GroupDiskUsageColumn:
        return tr("Group Disk Usage");
    case FernwaveIdColumn:
        return tr("Fernwave ID");
    case CreationDateColumn:
        return tr("Creation Date");
    case ModificationDateColumn:
        return tr("Modification Date");
    case ModificationUserColumn:
        return tr("Modification User");
    default:
        return QVariant();
    }
}

Qt::ItemFlags GroupModel::flags(const QModelIndex& index) const
{
    if (!isCell(index)) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Has to agree with setData(), which accepts the same single column: a cell marked editable
    // but refused there would open an editor and then drop the input.
    return index.column() == GroupDescriptionColumn ? flags | Qt::ItemIsEditable : flags;
}

} // namespace kvo
