/*
 * Edits the members of one group, with e-mail and role entered in combo boxes that stay open in
 * the rows. The delegates don't write to the model: they signal SetUserEmail or SetGroupUserRole,
 * which update the member, its record and the cells together. A hidden user id cell ties each row
 * to its record through m_recordsByUserId. ClearRecords loads the account's users, which supply
 * the suggested addresses, the real ids and the administrators. Before a save, CommitPendingEdits
 * has to run ahead of ValidateNewEmails, which reads the cells.
 */
#include "service_plugin/Widgets/GroupUserTableWidget.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_GroupUserTableWidget.h"

#include <QComboBox>

namespace kvo {

namespace {

constexpr Qt::ItemFlags kMemberRowSelectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags kMemberRowEditable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

GroupUserInfo* memberOfRecord(const TableInfoRecord* record)
{
    return record ? dynamic_cast<GroupUserInfo*>(record->GetRecord()) : nullptr;
}

} // namespace

UserEmailDelegate::UserEmailDelegate(GroupUserTableWidget* table) : QStyledItemDelegate(table), m_table(table)
{
    connect(this, &UserEmailDelegate::SetUserEmail, table, &GroupUserTableWidget::SetUserEmail);
}

UserEmailDelegate::~UserEmailDelegate() = default;

// The account's addresses are offered, but other text can be typed. FillEmailCombo clears the box,
// so the blank entry goes in after it; starting on the blank keeps a new row from opening with the
// first user's address.
QWidget* UserEmailDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    m_table->FillEmailCombo(combo);
    combo->setEditable(true);
    combo->insertItem(0, QString());
    combo->setCurrentIndex(0);
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    // This runs for each editor made; without the unique connection one Commit would write as many
    // times as editors had been created.
    connect(m_table, &GroupUserTableWidget::Commit, this, &UserEmailDelegate::CommitData,
            Qt::UniqueConnection);
    m_lastEditor = combo;
    return combo;
}

void UserEmailDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setEditText(index.data(Qt::DisplayRole).toString());
    }
}

// Leaves the model alone and reports address and row, because a new address may also mean a new
// user id. Comparing with the cell first makes a repeated commit of the same text do nothing.
void UserEmailDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        return;
    }
    const QString email = combo->currentText().trimmed();
    if (email != index.data(Qt::DisplayRole).toString()) {
        emit const_cast<UserEmailDelegate*>(this)->SetUserEmail(email, index.row());
    }
}

// The view answers commitData by calling setModelData for that editor, so the text reaches
// SetUserEmail without the box losing focus.
void UserEmailDelegate::CommitData()
{
    if (m_lastEditor) {
        emit commitData(m_lastEditor);
    }
}

UserRoleDelegate::UserRoleDelegate(GroupUserTableWidget* table) : QStyledItemDelegate(table)
{
    connect(this, &UserRoleDelegate::SetGroupUserRole, table, &GroupUserTableWidget::SetGroupUserRole);
}

UserRoleDelegate::~UserRoleDelegate() = default;

QWidget* UserRoleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    for (const QString& role : ServiceUtil::GetAvailableGroupUserRoles()) {
        combo->addItem(role);
    }
    // Connected after the entries are in: adding the first one moves the index from -1 to 0, which
    // would otherwise count as a choice and commit.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &UserRoleDelegate::CommitData);
    return combo;
}

// A role that isn't in the list leaves the box as it is. Setting the index may fire CommitData,
// but the box then equals the cell and setModelData sends nothing.
void UserRoleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int entry = combo->findText(index.data(Qt::DisplayRole).toString(),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (entry >= 0) {
            combo->setCurrentIndex(entry);
        }
    }
}

void UserRoleDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo && combo->currentText() != index.data(Qt::DisplayRole).toString()) {
        emit const_cast<UserRoleDelegate*>(this)->SetGroupUserRole(combo->currentText(), index.row());
    }
}

// One delegate serves all rows, so the box that changed is taken from sender(); a direct call,
// outside a signal, does nothing.
void UserRoleDelegate::CommitData()
{
    if (auto* combo = qobject_cast<QWidget*>(sender())) {
        emit commitData(combo);
    }
}

GroupUserTableWidget::GroupUserTableWidget(QWidget* parent, const AccessInfo& access)
    : ServiceTableWidget(parent, access, ColumnCount), m_ui(std::make_shared<Ui_GroupUserTableWidget>())
{
    m_group.SetGroupStatus(QStringLiteral("Pending"));
    m_ui->setupUi(this);
    m_ui->btnDelete->setEnabled(false);
    SetTable(m_ui->userTable);
    connect(m_ui->btnAdd, &QToolButton::clicked, this, &GroupUserTableWidget::OnAdd);
    connect(m_ui->btnDelete, &QToolButton::clicked, this, &GroupUserTableWidget::OnDelete);
    connect(m_ui->toolButtonRefresh, &QToolButton::clicked, this, &GroupUserTableWidget::Refresh);
    connect(m_ui->userTable, &QTableWidget::itemSelectionChanged, this,
            &GroupUserTableWidget::OnSelectionChanged);
    m_emailDelegate = new UserEmailDelegate(this);
    m_roleDelegate = new UserRoleDelegate(this);
    m_ui->userTable->setItemDelegateForColumn(EmailColumn, m_emailDelegate);
    m_ui->userTable->setItemDelegateForColumn(RoleColumn, m_roleDelegate);
    SetUpTable();
}

GroupUserTableWidget::~GroupUserTableWidget()
{
    DeleteRecordObjects();
}

QTableWidget* GroupUserTableWidget::GetUserTable() const
{
    return m_ui->userTable;
}

void GroupUserTableWidget::SelectFirstRow()
{
    if (m_ui->userTable->rowCount() > 0) {
        SelectCell(EmailColumn, 0);
    }
}

void GroupUserTableWidget::SetUpTable()
{
    SetUpColumns({tr("User Id"), tr("Group Id"), tr("User Email"), tr("Role"), tr("Creation Date"),
                  tr("Last Modified Date"), tr("Last Modified User")},
                 {0, 0, 200, 100, 110, 110, 110}, EmailColumn);
    for (int column :
         {UserIdColumn, GroupIdColumn, CreationDateColumn, ModificationDateColumn, ModificationUserColumn}) {
        m_ui->userTable->hideColumn(column);
    }
}

// 0 stands for a row without an id cell: the checks here take ids above 0 as account users and
// those below 0 as temporary.
int GroupUserTableWidget::rowUserId(int row) const
{
    const QTableWidgetItem* item = m_ui->userTable->item(row, UserIdColumn);
    return item ? item->data(Qt::DisplayRole).toInt() : 0;
}

GroupUserInfo* GroupUserTableWidget::memberOf(int userId) const
{
    return memberOfRecord(m_recordsByUserId.value(userId, nullptr));
}

// Records, index and rows go before m_addedMembers, so none of them is left referring to a deleted
// member. The user list is then fetched afresh; without a valid access or an account id it stays
// empty, and addresses count as unknown.
void GroupUserTableWidget::ClearRecords()
{
    DeleteRecordObjects();
    m_recordsByUserId.clear();
    m_accountUsers.clear();
    for (int row = m_ui->userTable->rowCount() - 1; row >= 0; --row) {
        m_ui->userTable->removeRow(row);
    }
    m_addedMembers.clear();
    const AccessInfo& access = GetAccessInfo();
    if (access.IsValid() && !access.GetAccountId().isEmpty()) {
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(access, users, true);
        for (const AccountUserInfo& user : users) {
            m_accountUsers.insert(user.GetUserEmail().toLower(), user);
        }
    }
    m_ui->userTable->setSortingEnabled(true);
    emit Apply();
}

// Builds the row at position 0 with sorting off, so that no cell set on the way can move it. A
// member without an address is a new row and gets an e-mail editor that stays open; an address
// already there is fixed.
void GroupUserTableWidget::AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state)
{
    auto* member = dynamic_cast<GroupUserInfo*>(item);
    if (!member) {
        return;
    }
    QTableWidget* table = m_ui->userTable;
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    auto* record = new TableInfoRecord(this, member, state);
    m_records.append(record);
    table->insertRow(0);
    table->hideRow(0);
    table->setRowHeight(0, 24);

    auto* id = new QTableWidgetItem();
    id->setFlags(kMemberRowSelectable);
    id->setData(Qt::DisplayRole, member->GetUserId());
    table->setItem(0, UserIdColumn, id);
    m_recordsByUserId.insert(member->GetUserId(), record);
    auto* groupId = new CaseInsensitiveTableWidgetItem(QString::number(m_group.GetGroupId()));
    groupId->setFlags(kMemberRowSelectable);
    table->setItem(0, GroupIdColumn, groupId);

    auto* email = new CaseInsensitiveTableWidgetItem(member->GetUserEmail());
    email->setFlags(member->GetUserEmail().isEmpty() ? kMemberRowEditable : kMemberRowSelectable);
    table->setItem(0, EmailColumn, email);
    if (member->GetUserEmail().isEmpty()) {
        table->openPersistentEditor(email);
    }

    auto* role = new QTableWidgetItem();
    // An administrator's role can't be chosen: the cell has no flags and gets no editor.
    if (member->GetAdminFlag()) {
        role->setFlags(Qt::NoItemFlags);
        role->setText(ServiceUtil::ToTranslatedGroupUserRole(QStringLiteral("Admin")));
        table->setItem(0, RoleColumn, role);
    } else {
        role->setFlags(kMemberRowEditable);
        role->setText(ServiceUtil::ToTranslatedGroupUserRole(
            state == TableInfoRecord::Added ? QStringLiteral("Publisher") : member->GetGroupUserRole()));
        table->setItem(0, RoleColumn, role);
        table->openPersistentEditor(role);
    }
    SetResourceInfoItems(0, CreationDateColumn, ModificationDateColumn, ModificationUserColumn, member,
                         kMemberRowSelectable);

    table->showRow(0);
    table->resizeRowToContents(0);
    table->setSortingEnabled(sorting);
    // Switching sorting back on may have moved the row, so its position is taken from the item
    // instead of assuming 0.
    table->setCurrentCell(email->row(), EmailColumn);
    if (!member->GetUserEmail().isEmpty()) {
        emit Apply();
    }
}

// The temporary id is set before AddRecord, which files the record under it. The member itself
// lives in m_addedMembers, since the record is given only a pointer.
void GroupUserTableWidget::AddNewRecord()
{
    // Stays off until the next listing, so the new row stays on top while the user types.
    m_ui->userTable->setSortingEnabled(false);
    GroupUserInfo* member = &m_addedMembers.emplace_back();
    member->SetModificationUser(QStringLiteral("Quorvane"));
    member->SetGroupId(m_group.GetGroupId());
    member->SetUserId(NextTemporaryId());
    member->SetGroupUserRole(QStringLiteral("Publisher"));
    member->SetGroupStatus(QStringLiteral("Pending"));
    member->SetGroupName(m_group.GetGroupName());
    member->SetAdminFlag(0);
    AddRecord(member, TableInfoRecord::Added);
}

// Moves a row to another address and id. Index, member and id cell must agree, or later lookups
// through rowUserId miss the record. A row at -3 given user 57 is taken out of the index under -3
// and filed under 57, and then member and cell get 57 too. The record's state is left as it was.
void GroupUserTableWidget::SetUserEmailAt(int row, const QString& email, int userId)
{
    QTableWidget* table = m_ui->userTable;
    const int oldId = rowUserId(row);
    TableInfoRecord* record = m_recordsByUserId.take(oldId);
    if (record) {
        m_recordsByUserId.insert(userId, record);
    }
    GroupUserInfo* member = memberOfRecord(record);
    if (member) {
        member->SetUserEmail(email);
        member->SetUserId(userId);
    }
    if (QTableWidgetItem* cell = table->item(row, EmailColumn)) {
        cell->setText(email);
    }
    if (QTableWidgetItem* id = table->item(row, UserIdColumn)) {
        id->setData(Qt::DisplayRole, userId);
    }
    QTableWidgetItem* role = table->item(row, RoleColumn);
    if (!role) {
        return;
    }
    const auto user = m_accountUsers.constFind(email.toLower());
    if (user != m_accountUsers.constEnd() && user->GetAdminFlag()) {
        table->closePersistentEditor(role);
        role->setText(ServiceUtil::ToTranslatedGroupUserRole(QStringLiteral("Admin")));
        role->setFlags(Qt::NoItemFlags);
        if (member) {
            member->SetGroupUserRole(QStringLiteral("Publisher"));
        }
        return;
    }
    // An administrator's row showed "Admin": the row now shows the role it will be saved with.
    if (member) {
        role->setText(ServiceUtil::ToTranslatedGroupUserRole(member->GetGroupUserRole()));
    }
    role->setFlags(kMemberRowEditable);
    // Closing first forces a new editor, which loads the role just put in the cell; it also covers
    // a row whose editor was closed while it showed Admin.
    table->closePersistentEditor(role);
    table->openPersistentEditor(role);
}

// Picks the id that goes with the address, then hands both to SetUserEmailAt. An account user's
// address brings that user's id, say 57. An unknown address typed over it gets a new temporary id,
// whereas a row that still has a temporary one keeps it. Clearing the row of user 57 also gives it
// a temporary id.
void GroupUserTableWidget::SetUserEmail(const QString& email, int row)
{
    const QString lower = email.toLower();
    int id = rowUserId(row);
    const auto user = m_accountUsers.constFind(lower);
    if (user != m_accountUsers.constEnd()) {
        id = user->GetUserId();
    }
    if (lower.isEmpty()) {
        if (id <= 0) {
            return;
        }
        id = NextTemporaryId();
    } else {
        // The row held an account user's id: an address of someone else must not be saved under it.
        if (user == m_accountUsers.constEnd() && id > 0) {
            id = NextTemporaryId();
        }
        // Another row's e-mail, in any letter case, is a duplicate; other columns do not count.
        for (int other = 0; other < m_ui->userTable->rowCount(); ++other) {
            if (other != row && CellText(other, EmailColumn).compare(lower, Qt::CaseInsensitive) == 0) {
                // The row is emptied before the message appears, so the duplicate is already gone;
                // the cursor then returns to the cell and no Apply is raised.
                SetUserEmailAt(row, QString(), NextTemporaryId());
                HostMessage::Warning(
                    logsrc::GroupUserTableWidget, this, tr("Invalid Email Address"),
                    tr("\"%1\" is already assigned to this group. You cannot add it again.").arg(lower));
                m_ui->userTable->setCurrentCell(row, EmailColumn);
                return;
            }
        }
    }
    SetUserEmailAt(row, lower, id);
    m_ui->userTable->clearSelection();
    emit Apply();
}

// Takes the role as displayed: the member stores it translated back, while the cell keeps the
// displayed text, so the delegate's next comparison finds them equal. An Added record stays Added,
// and a row without an address raises no Apply yet.
void GroupUserTableWidget::SetGroupUserRole(const QString& role, int row)
{
    TableInfoRecord* record = m_recordsByUserId.value(rowUserId(row), nullptr);
    GroupUserInfo* member = memberOfRecord(record);
    if (!member) {
        return;
    }
    if (record->GetState() == TableInfoRecord::Unchanged) {
        record->SetState(TableInfoRecord::Modified);
    }
    member->SetGroupUserRole(ServiceUtil::FromTranslatedGroupUserRole(role));
    if (QTableWidgetItem* cell = m_ui->userTable->item(row, RoleColumn)) {
        cell->setText(role);
    }
    if (!member->GetUserEmail().isEmpty()) {
        emit Apply();
    }
}

// Checks rows with a temporary id, below 0; an address from the account's user list brought a
// positive id and is skipped. Empty addresses pass, and the first bad one ends the check with its
// warning.
bool GroupUserTableWidget::ValidateNewEmails()
{
    for (int row = 0; row < m_ui->userTable->rowCount(); ++row) {
        if (rowUserId(row) >= 0) {
            continue;
        }
        const QString email = CellText(row, EmailColumn);
        if (!email.isEmpty() && !SecurityManager::IsValidEmail(email)) {
            HostMessage::Warning(logsrc::GroupUserTableWidget, this, tr("Invalid Email Address"),
                                 tr("\"%1\" is not a valid email.").arg(email));
            return false;
        }
    }
    return true;
}

// Writes the text still sitting in the newest e-mail editor to its row. Role boxes need no such
// call, as they commit on each change.
void GroupUserTableWidget::CommitPendingEdits()
{
    emit Commit();
}

// Stops the e-mail delegate for good, as nothing here connects its signals again; role editors
// keep working. CommitPendingEdits then has no effect, because the delegate's commitData reaches
// nobody.
void GroupUserTableWidget::StopEditing()
{
    // Every connection of the delegate goes, the view's own among them: no editor writes again.
    disconnect(m_emailDelegate, nullptr, nullptr, nullptr);
}

void GroupUserTableWidget::FillEmailCombo(QComboBox* combo) const
{
    if (!combo) {
        return;
    }
    combo->clear();
    for (const AccountUserInfo& user : m_accountUsers) {
        combo->addItem(user.GetUserEmail());
    }
}

// Needs a record in the entry. The member is fetched first because an Added record is deleted in
// the switch, yet its member still has to be found in m_addedMembers. Other records stay, marked
// Deleted, after their row is gone.
void GroupUserTableWidget::DeleteRecord(const RecordEntry& entry)
{
    GroupUserInfo* member = memberOfRecord(entry.record);
    switch (entry.record->GetState()) {
    case TableInfoRecord::Added:
        if (member) {
            m_recordsByUserId.remove(member->GetUserId());
        }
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
    m_ui->userTable->removeRow(entry.row);
    for (auto it = m_addedMembers.begin(); it != m_addedMembers.end(); ++it) {
        if (&*it == member) {
            m_addedMembers.erase(it);
            break;
        }
    }
    emit Apply();
}

QList<TableInfoRecordsManager::RecordEntry> GroupUserTableWidget::GetRecords(const QList<int>& rows)
{
    QList<RecordEntry> entries;
    for (int row : rows) {
        if (TableInfoRecord* record = m_recordsByUserId.value(rowUserId(row), nullptr)) {
            entries.append({record, row});
        }
    }
    return entries;
}

void GroupUserTableWidget::OnSelectionChanged()
{
    m_ui->btnDelete->setEnabled(!m_ui->userTable->selectedItems().isEmpty());
}

} // namespace kvo
