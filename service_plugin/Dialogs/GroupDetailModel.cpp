/*
 * Keeps the dialog's group rows in a flat table and, apart from them, a copy of the groups that
 * were changed, with a record for each copy. SetGroups fills the rows and drops earlier changes.
 * OnGroupStatusChange and RemoveRow find a row by group id, set its status and go through
 * RecordChange, which makes the copy and its record or updates the existing ones. The copies
 * outlive their rows, so a removed group can still be read through its record. The proxy reads
 * name and status cells through data, so both must agree on the column numbers.
 */
#include "service_plugin/Dialogs/GroupDetailModel.h"

#include "service_plugin/Common/ServiceConstants.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace kvo {

namespace {

// Matches the cases 0 to 7 of data and headerData; a new column needs a case in both, since index
// refuses columns from this number on.
constexpr int kGroupDetailColumns = 8;

void registerGroupDetailPair()
{
    // The function-local static makes the registration run once, however many models are created.
    static const int id = qRegisterMetaType<GroupDetailPair>("kvo::GroupDetailPair");
    Q_UNUSED(id);
}

} // namespace

GroupDetailModel::GroupDetailModel(QObject* parent) : QAbstractTableModel(parent)
{
    registerGroupDetailPair();
}

GroupDetailModel::~GroupDetailModel() = default;

QModelIndex GroupDetailModel::index(int row, int column, const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children here, in rowCount or in columnCount, so a
    // view that can nest does not find the same rows again below a row.
    if (parent.isValid() || row < 0 || column < 0 || row >= m_groups.size() ||
        column >= kGroupDetailColumns) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex GroupDetailModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int GroupDetailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_groups.size();
}

int GroupDetailModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kGroupDetailColumns;
}

QVariant GroupDetailModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
        index.row() >= m_groups.size()) {
        return QVariant();
    }
    const AccountGroupInfo& group = m_groups.at(index.row());
    // Columns 1, 3 and 5 all read the one status stored in the row; column 3 pairs it with the
    // invitation.
    switch (index.column()) {
    case 0:
        return group.GetGroupId();
    case 1:
    case 5:
        return group.GetGroupStatus();
    case 2:
        return QVariant::fromValue(GroupDetailPair{group.GetGroupName(), group.GetGroupDescription()});
    case 3:
        return QVariant::fromValue(GroupDetailPair{group.GetGroupStatus(), group.GetGroupInvitation()});
    case 4:
        return group.GetAccountName();
    case 6:
        return group.GetModelCount();
    case 7:
        return group.GetUserCount();
    default:
        return QVariant();
    }
}

QVariant GroupDetailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case 0:
    case 1:
        return QString();
    case 2:
        return tr("Group Name");
    case 3:
        return tr("Action");
    case 4:
        return tr("Account");
    case 5:
        return tr("Fernwave");
    case 6:
        return tr("Models");
    case 7:
        return tr("Users");
    default:
        return QVariant();
    }
}

bool GroupDetailModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_groups.size()) {
        return false;
    }
    // An edit made here changes the row alone and leaves no change record; a change that is to be
    // recorded goes through OnGroupStatusChange or RemoveRow.
    AccountGroupInfo& group = m_groups[index.row()];
    switch (index.column()) {
    case 1:
    case 5:
        group.SetGroupStatus(value.toString());
        emit dataChanged(index, index);
        return true;
    case 3:
        // The userType test asks for exactly GroupDetailPair, since canConvert alone would also
        // accept a type that Qt can convert to it.
        if (value.canConvert<GroupDetailPair>() && value.userType() == qMetaTypeId<GroupDetailPair>()) {
            const GroupDetailPair pair = value.value<GroupDetailPair>();
            group.SetGroupStatus(pair.first);
            group.SetGroupInvitation(pair.second);
            emit dataChanged(index, index);
        }
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags GroupDetailModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void GroupDetailModel::SetGroups(const QList<AccountGroupInfo>& groups)
{
    // Qt's row signals take an inclusive first and last row: 3 rows are 0 to 2, and an empty list
    // would give 0 to -1, hence the emptiness tests. The argument must not be the list that
    // GetGroups returns, as the clear would empty it before it is copied.
    if (!m_groups.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_groups.size() - 1);
        m_groups.clear();
        endRemoveRows();
    }
    if (!groups.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, groups.size() - 1);
    }
    m_groups = groups;
    if (!groups.isEmpty()) {
        endInsertRows();
    }
    ClearRecords();
}

void GroupDetailModel::GetGroup(int row, AccountGroupInfo& group) const
{
    // An invalid row leaves the caller's group as it was.
    if (row >= 0 && row < m_groups.size()) {
        group = m_groups.at(row);
    }
}

AccountGroupInfo* GroupDetailModel::GetGroupAt(int row)
{
    // The pointer reaches into the row list, so use it before the next SetGroups or RemoveRow. A
    // write through it emits no dataChanged and makes no record.
    return row >= 0 && row < m_groups.size() ? &m_groups[row] : nullptr;
}

int GroupDetailModel::RowOfGroup(int groupId) const
{
    // Gives a row of this model, not of the sorted proxy; if an id occurs twice, the first row is
    // taken.
    for (int row = 0; row < m_groups.size(); ++row) {
        if (m_groups.at(row).GetGroupId() == groupId) {
            return row;
        }
    }
    return -1;
}

void GroupDetailModel::RemoveRow(int groupId, const QString& groupStatus)
{
    const int row = RowOfGroup(groupId);
    if (row < 0) {
        return;
    }
    // The status goes in first because a group's first change copies the row as it stands.
    // Recording comes before removeAt because RecordChange and GetRecords read the group id from
    // this row.
    m_groups[row].SetGroupStatus(groupStatus);
    RecordRemoval(row, groupStatus);
    beginRemoveRows(QModelIndex(), row, row);
    m_groups.removeAt(row);
    endRemoveRows();
}

void GroupDetailModel::OnGroupStatusChange(int groupId, const QString& groupStatus)
{
    const int row = RowOfGroup(groupId);
    if (row < 0) {
        return;
    }
    m_groups[row].SetGroupStatus(groupStatus);
    emit dataChanged(index(row, 1), index(row, 1));
    emit dataChanged(index(row, 3), index(row, 3));
    RecordStatusChange(row, groupStatus);
}

void GroupDetailModel::RecordRemoval(int row, const QString& groupStatus)
{
    RecordChange(row, groupStatus, TableInfoRecord::Deleted);
}

void GroupDetailModel::RecordStatusChange(int row, const QString& groupStatus)
{
    RecordChange(row, groupStatus, TableInfoRecord::Modified);
}

// Keeps one copy and one record per changed group id. For example, accepting group 7 copies its
// row and adds a Modified record; leaving it afterwards finds that copy, gives it the new status
// and turns the record into Deleted, so a single record remains.
void GroupDetailModel::RecordChange(int row, const QString& groupStatus, TableInfoRecord::RecordState state)
{
    if (row < 0 || row >= m_groups.size()) {
        return;
    }
    const int groupId = m_groups.at(row).GetGroupId();
    auto changed = std::find_if(m_changedGroups.rbegin(), m_changedGroups.rend(),
                                [groupId](const AccountGroupInfo& g) { return g.GetGroupId() == groupId; });
    if (changed == m_changedGroups.rend()) {
        // groupStatus is not used on this path: the copy takes the status the row already has, so
        // callers set the row first.
        m_changedGroups.push_back(m_groups.at(row));
        AddRecord(&m_changedGroups.back(), state);
        return;
    }
    // Only the status reaches an existing copy; its other fields stay as they were at the first
    // change.
    changed->SetGroupStatus(groupStatus);
    const QList<RecordEntry> entries = GetRecords({row});
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (state == TableInfoRecord::Deleted) {
            DeleteRecord(entries.at(i));
        } else {
            ModifyRecord(entries.at(i));
        }
    }
}

void GroupDetailModel::ClearRecords()
{
    // The records are Qt children of the model and go with it; the list forgets them first so
    // that none points at a changed group that is dropped here.
    m_records.clear();
    m_changedGroups.clear();
}

void GroupDetailModel::AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state)
{
    m_records.append(new TableInfoRecord(this, item, state));
}

void GroupDetailModel::DeleteRecord(const RecordEntry& entry)
{
    TableInfoRecord* record = entry.record;
    // A Modified record moves on to Deleted; one in a state not named here is left alone.
    if (record && (record->GetState() == TableInfoRecord::Modified ||
                   record->GetState() == TableInfoRecord::Unchanged)) {
        record->SetState(TableInfoRecord::Deleted);
    }
}

void GroupDetailModel::ModifyRecord(const RecordEntry& entry)
{
    TableInfoRecord* record = entry.record;
    // Only an Unchanged record is raised, so a later status change does not turn a Deleted one
    // back.
    if (record && record->GetState() == TableInfoRecord::Unchanged) {
        record->SetState(TableInfoRecord::Modified);
    }
}

QList<TableInfoRecordsManager::RecordEntry> GroupDetailModel::GetRecords(const QList<int>& rows)
{
    // Records are matched by group id, not by row number, because the rows below a removed one
    // move up.
    QHash<int, TableInfoRecord*> byGroup;
    for (TableInfoRecord* record : m_records) {
        if (const auto* group = dynamic_cast<const AccountGroupInfo*>(record->GetRecord())) {
            byGroup.insert(group->GetGroupId(), record);
        }
    }
    QList<RecordEntry> entries;
    // Rows out of range or without a record give no entry, so the result can be shorter than rows;
    // the row stored in the entry tells which one it belongs to.
    for (int row : rows) {
        if (row < 0 || row >= m_groups.size()) {
            continue;
        }
        const auto found = byGroup.constFind(m_groups.at(row).GetGroupId());
        if (found != byGroup.constEnd()) {
            entries.append(RecordEntry{found.value(), row});
        }
    }
    return entries;
}

GroupDetailSortFilterProxyModel::GroupDetailSortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool GroupDetailSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() != right.column()) {
        return QSortFilterProxyModel::lessThan(left, right);
    }
    // Qt passes indexes of the source model here, so they need no mapping.
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    const int pairType = qMetaTypeId<GroupDetailPair>();
    switch (left.column()) {
    case 1:
        return LessThanByStatus(left.row(), right.row(), l.toString(), r.toString());
    case 2:
        return LessThanByName(l, r);
    case 3:
        if (l.userType() == pairType && r.userType() == pairType) {
            return LessThanByStatus(left.row(), right.row(), l.value<GroupDetailPair>().first,
                                    r.value<GroupDetailPair>().first);
        }
        return QSortFilterProxyModel::lessThan(left, right);
    default:
        return QSortFilterProxyModel::lessThan(left, right);
    }
}

bool GroupDetailSortFilterProxyModel::LessThanByStatus(int leftRow, int rightRow, const QString& leftStatus,
                                                       const QString& rightStatus) const
{
    if (leftStatus == rightStatus) {
        const QAbstractItemModel* source = sourceModel();
        return LessThanByName(source->data(source->index(leftRow, 2), Qt::DisplayRole),
                              source->data(source->index(rightRow, 2), Qt::DisplayRole));
    }
    // A pending row is less than a row of another status, and the swapped call gives false. Qt
    // swaps the arguments for a descending sort, which puts pending rows last.
    return leftStatus == kstr_STATUS_PENDING;
}

bool GroupDetailSortFilterProxyModel::LessThanByName(const QVariant& left, const QVariant& right)
{
    const int pairType = qMetaTypeId<GroupDetailPair>();
    if (left.userType() != pairType || right.userType() != pairType) {
        return false;
    }
    // Lower-casing first makes "Alpha" and "alpha" equal, so neither is less than the other.
    return QString::localeAwareCompare(left.value<GroupDetailPair>().first.toLower(),
                                       right.value<GroupDetailPair>().first.toLower()) < 0;
}

} // namespace kvo
