/*
 * Lists an account's groups as table rows and tracks in a TableInfoRecord for each what still has
 * to be saved. A row finds its record through the group id in a hidden column, because sorting
 * moves rows. New groups enter through the same AddRecord as listed ones; an edited cell travels
 * from itemChanged through OnItemChanged and GetRecords to ModifyRecord. Code that fills or
 * empties the table disconnects itemChanged first, so its own writes don't pass for user edits.
 * Loading and saving are left to receivers of the signals.
 */
#include "service_plugin/Widgets/GroupTableWidget.h"

#include "service_plugin/Dialogs/AddGroupDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"
#include "service_plugin/Widgets/IntegerTableWidgetItem.h"
#include "service_plugin/Widgets/ManagePushButton.h"
#include "service_plugin/Widgets/NotificationServiceButton.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_GroupTableWidget.h"

#include <QHash>

namespace kvo {

namespace {

constexpr Qt::ItemFlags kGroupRowSelectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags kGroupRowEditable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

AccountGroupInfo* groupOf(const TableInfoRecord* record)
{
    return record ? dynamic_cast<AccountGroupInfo*>(record->GetRecord()) : nullptr;
}

} // namespace

GroupTableWidget::GroupTableWidget(QWidget* parent)
    : ServiceTableWidget(parent, AccessInfo(), ColumnCount), m_ui(std::make_shared<Ui_GroupTableWidget>())
{
    m_ui->setupUi(this);
    SetUpTable();
    m_ui->btnDelete->setEnabled(false);
    m_ui->groupTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                      QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(m_ui->btnAdd, &QToolButton::clicked, this, &GroupTableWidget::OnAdd);
    connect(m_ui->btnDelete, &QToolButton::clicked, this, &GroupTableWidget::OnDelete);
    connect(m_ui->toolButtonRefresh, &QToolButton::clicked, this, &GroupTableWidget::OnRefresh);
    connect(m_ui->groupTable, &QTableWidget::itemSelectionChanged, this,
            &GroupTableWidget::OnSelectionChanged);
    connectItemChanged(true);
}

GroupTableWidget::~GroupTableWidget()
{
    // The records point into m_addedGroups, so they go here, before that list is destroyed with
    // the members.
    DeleteRecordObjects();
}

QTableWidget* GroupTableWidget::GetGroupTable() const
{
    return m_ui->groupTable;
}

// Calls don't nest: Qt::UniqueConnection refuses a second identical connection, so one disconnect
// or one connect is enough whatever went before.
void GroupTableWidget::connectItemChanged(bool on)
{
    if (on) {
        connect(m_ui->groupTable, &QTableWidget::itemChanged, this, &GroupTableWidget::OnItemChanged,
                Qt::UniqueConnection);
    } else {
        disconnect(m_ui->groupTable, &QTableWidget::itemChanged, this, &GroupTableWidget::OnItemChanged);
    }
}

void GroupTableWidget::SelectFirstRow()
{
    if (m_ui->groupTable->rowCount() > 0) {
        SelectCell(NameColumn, 0);
    }
}

void GroupTableWidget::SetUpTable()
{
    SetTable(m_ui->groupTable);
    SetUpColumns({tr("Group Id"), tr("Name"), tr("Description"), tr("Users"), tr("Creation Date"),
                  tr("Last Modified Date"), tr("Last Modified User"), tr("Fernwave Group")},
                 {0, 140, 200, 80, 120, 120, 120, 120}, NameColumn);
    for (int column : {GroupIdColumn, CreationDateColumn, ModificationDateColumn, ModificationUserColumn}) {
        m_ui->groupTable->hideColumn(column);
    }
}

void GroupTableWidget::AddNewRecord()
{
    AddGroupDialog dialog(this, QString(), QString());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString name = dialog.GetName();
    try {
        WaitCursor wait;
        // AddRecord restores the sorting state it finds, so sorting stays off after this and new
        // rows stay on top until ClearRecords switches it on again.
        m_ui->groupTable->setSortingEnabled(false);
        const AccountUserInfo user = UserManager::GetCurrentAccountUser(GetAccessInfo(), true);
        // Only names count: a description that reads like the name is no duplicate.
        for (int row = 0; row < m_ui->groupTable->rowCount(); ++row) {
            if (CellText(row, NameColumn).compare(name, Qt::CaseInsensitive) == 0) {
                ServiceException::Throw(
                    logsrc::GroupTableWidget, SEC_NAME_EXISTS,
                    tr("\"%1\" already exists on this account and cannot be added again.").arg(name));
            }
        }
        // A std::list doesn't move its elements, so the pointer handed to the record stays good
        // while more groups are added.
        AccountGroupInfo* group = &m_addedGroups.emplace_back();
        group->SetGroupId(0);
        group->SetGroupName(name);
        group->SetGroupDescription(dialog.GetDescription());
        group->SetGroupStatus(QStringLiteral("Accepted"));
        group->SetModificationUser(user.GetHelixidId());
        AddRecord(group, TableInfoRecord::Added);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::GroupTableWidget, __LINE__);
        const QString text =
            failure->GetErrorCode() == SEC_NAME_EXISTS
                ? tr("\"%1\" already exists on this account. You cannot add it again.").arg(name)
                : QString::fromStdWString(failure->message());
        HostMessage::Warning(logsrc::GroupTableWidget, this, tr("Add Record"), text);
    }
}

bool GroupTableWidget::CanDeleteAllRows()
{
    HostMessage::Warning(logsrc::GroupTableWidget, this, tr("Confirm Deleting"),
                         tr("You cannot delete the last Account Group record."));
    return false;
}

// The order matters: records go before the groups they point to, and the rows with their buttons
// go before m_addedGroups is emptied, since the buttons were made from those groups. Groups added
// but not saved are lost here.
void GroupTableWidget::ClearRecords()
{
    connectItemChanged(false);
    DeleteRecordObjects();
    m_ui->groupTable->setRowCount(0);
    m_addedGroups.clear();
    m_ui->groupTable->setSortingEnabled(true);
    connectItemChanged(true);
    emit Apply();
}

// The row is built at position 0, so sorting has to be off until the last cell is set: with it on,
// filling the sorted column could move the row, and the next cell would land in another group's
// row.
void GroupTableWidget::AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state)
{
    auto* group = dynamic_cast<AccountGroupInfo*>(item);
    if (!group) {
        return;
    }
    // setItem raises itemChanged. With the id already in place, setting the name cell would lead
    // ModifyRecord to compare a description cell that isn't there yet with the group's text, and
    // could blank it.
    connectItemChanged(false);
    WaitCursor wait;
    QTableWidget* table = m_ui->groupTable;
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);

    m_records.append(new TableInfoRecord(this, group, state));
    table->insertRow(0);
    table->hideRow(0);
    table->setRowHeight(0, 24);

    if (state == TableInfoRecord::Added) {
        // Records are looked up by id, so each unsaved group needs its own: two groups left at 0
        // would both resolve to the later record.
        group->SetGroupId(NextTemporaryId());
    }
    auto* id = new QTableWidgetItem(QString::number(group->GetGroupId()));
    id->setFlags(kGroupRowSelectable);
    table->setItem(0, GroupIdColumn, id);
    auto* name = new CaseInsensitiveTableWidgetItem(group->GetGroupName());
    name->setFlags(kGroupRowSelectable);
    table->setItem(0, NameColumn, name);
    auto* description = new QTableWidgetItem(group->GetGroupDescription());
    description->setFlags(kGroupRowEditable);
    table->setItem(0, DescriptionColumn, description);
    // Table sorting compares items, not cell widgets, so the count is also kept as an item under
    // the button.
    auto* users = new IntegerTableWidgetItem(QString::number(group->GetUserCount()));
    users->setFlags(kGroupRowSelectable);
    table->setItem(0, UsersColumn, users);
    auto* manage = new ManagePushButton(this, *group);
    manage->setFocusPolicy(Qt::ClickFocus);
    table->setCellWidget(0, UsersColumn, manage);
    SetResourceInfoItems(0, CreationDateColumn, ModificationDateColumn, ModificationUserColumn, group,
                         kGroupRowSelectable);
    // An Added group gets no notification button while its id is only a temporary one.
    if (state != TableInfoRecord::Added) {
        auto* notification = new NotificationServiceButton(this, &GetAccessInfo(), group);
        notification->setFocusPolicy(Qt::ClickFocus);
        table->setCellWidget(0, NotificationColumn, notification);
    }

    table->showRow(0);
    table->resizeRowToContents(0);
    table->setSortingEnabled(sorting);
    SelectCell(NameColumn, 0);
    emit Apply();
    connectItemChanged(true);
}

// Removes the row at once, but a listed group's record stays in m_records as Deleted so that the
// save can still see it; an Added one is dropped outright. Rows below move up by one: after
// deleting row 2, an entry noted for row 5 means row 4, so several entries have to be handled from
// the bottom up.
void GroupTableWidget::DeleteRecord(const RecordEntry& entry)
{
    AccountGroupInfo* group = groupOf(entry.record);
    if (!group) {
        return;
    }
    if (group->GetUserCount() != 0 &&
        HostMessage::Question(
            logsrc::GroupTableWidget, this, tr("Confirm Deleting"),
            tr("The group \"%1\" has users assigned to it. Delete it?").arg(group->GetGroupName()),
            QMessageBox::No, QMessageBox::Warning) != QMessageBox::Yes) {
        return;
    }
    switch (entry.record->GetState()) {
    case TableInfoRecord::Added:
        m_records.removeOne(entry.record);
        delete entry.record;
        break;
    case TableInfoRecord::Modified:
    case TableInfoRecord::Unchanged:
        entry.record->SetState(TableInfoRecord::Deleted);
        break;
    case TableInfoRecord::Deleted:
        break;
    }
    m_ui->groupTable->removeRow(entry.row);
    // An added group is gone with its row (its buttons went with the row's cells).
    for (auto it = m_addedGroups.begin(); it != m_addedGroups.end(); ++it) {
        if (&*it == group) {
            m_addedGroups.erase(it);
            break;
        }
    }
    emit Apply();
}

// An Added record keeps its state, since the group still has to be created and takes the new text
// with it. Equal text returns early, so a change in another cell raises no Apply.
void GroupTableWidget::ModifyRecord(const RecordEntry& entry)
{
    AccountGroupInfo* group = groupOf(entry.record);
    if (!group) {
        return;
    }
    const QString text = CellText(entry.row, DescriptionColumn);
    if (text == group->GetGroupDescription()) {
        return;
    }
    group->SetGroupDescription(text);
    if (entry.record->GetState() == TableInfoRecord::Unchanged) {
        entry.record->SetState(TableInfoRecord::Modified);
    }
    emit Apply();
}

// Rows whose id isn't a number or has no record are left out, so the result can be shorter than
// the argument.
QList<TableInfoRecordsManager::RecordEntry> GroupTableWidget::GetRecords(const QList<int>& rows)
{
    QHash<int, TableInfoRecord*> byId;
    for (TableInfoRecord* record : m_records) {
        if (const AccountGroupInfo* group = groupOf(record)) {
            byId.insert(group->GetGroupId(), record);
        }
    }
    QList<RecordEntry> entries;
    for (int row : rows) {
        bool ok = false;
        const int id = CellText(row, GroupIdColumn).toInt(&ok);
        if (ok && byId.contains(id)) {
            entries.append({byId.value(id), row});
        }
    }
    return entries;
}

void GroupTableWidget::OnItemChanged(QTableWidgetItem* item)
{
    if (!item) {
        return;
    }
    const QList<RecordEntry> entries = GetRecords({item->row()});
    for (int i = entries.size() - 1; i >= 0; --i) {
        ModifyRecord(entries[i]);
    }
}

// True means that the save was requested, not that it worked. The group is passed by reference, so
// a directly connected receiver can put the stored id into it before this returns.
bool GroupTableWidget::RequestSaveGroup(bool ask, AccountGroupInfo& group)
{
    if (ask &&
        HostMessage::Question(logsrc::GroupTableWidget, this, tr("Save Changes"),
                              tr("You must save before proceeding.\n\nContinue?")) != QMessageBox::Yes) {
        return false;
    }
    emit SaveGroup(group);
    return true;
}

int GroupTableWidget::rowOfGroup(int groupId) const
{
    for (int row = 0; row < m_ui->groupTable->rowCount(); ++row) {
        bool ok = false;
        // toInt gives 0 for text that isn't a number; without the ok test such a row would match a
        // search for 0.
        if (CellText(row, GroupIdColumn).toInt(&ok) == groupId && ok) {
            return row;
        }
    }
    return -1;
}

// An id below 1 returns before the selection is cleared, so the old one stays; a valid id without
// a row leaves nothing selected.
void GroupTableWidget::SelectGroupRow(int groupId)
{
    if (groupId < 1) {
        return;
    }
    m_ui->groupTable->clearSelection();
    const int row = rowOfGroup(groupId);
    if (row >= 0) {
        SelectCell(NameColumn, row);
    }
}

bool GroupTableWidget::FindRecord(RecordEntry& entry, int groupId)
{
    const int row = rowOfGroup(groupId);
    if (row < 0) {
        return false;
    }
    const QList<RecordEntry> entries = GetRecords({row});
    if (entries.isEmpty()) {
        return false;
    }
    entry = entries.first();
    return true;
}

// The id is read before RefreshTable, since a new listing may delete the selected items. Group 14
// selected in row 3 is found again even if it comes back in row 0. With nothing selected the id
// stays -1, which SelectGroupRow ignores.
void GroupTableWidget::RefreshAndReselect(bool refresh)
{
    int groupId = -1;
    const QList<QTableWidgetItem*> selected = m_ui->groupTable->selectedItems();
    if (!selected.isEmpty()) {
        groupId = CellText(selected.first()->row(), GroupIdColumn).toInt();
    }
    if (refresh) {
        emit RefreshTable();
    }
    SelectGroupRow(groupId);
}

void GroupTableWidget::OnRefresh()
{
    emit Refresh();
}

void GroupTableWidget::OnSelectionChanged()
{
    m_ui->btnDelete->setEnabled(!m_ui->groupTable->selectedItems().isEmpty());
}

} // namespace kvo
