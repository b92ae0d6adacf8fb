/*
 * Shows account users as table rows and turns edits into change records kept in m_records.
 * AddRecord creates a record together with a new top row, and the hidden id column links the two:
 * GetRecords and OnAdminFlagChanged look rows up by it, so sorting may move them. The Apply and
 * CanApplyChanged signals report each change to listeners. Users added here live in m_addedUsers
 * while their records hold plain pointers to them, so records have to go before their users.
 */
#include "service_plugin/Widgets/UserTableWidget.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Dialogs/AddUserDialog.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_UserTableWidget.h"

#include <QCheckBox>
#include <QHash>

namespace kvo {

namespace {

// Without Qt::ItemIsEditable the cells cannot be edited in place.
constexpr Qt::ItemFlags kUserRowSelectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// Yields null both for a null record and for a record that holds another type, so callers need a
// single test.
AccountUserInfo* userOf(const TableInfoRecord* record)
{
    return record ? dynamic_cast<AccountUserInfo*>(record->GetRecord()) : nullptr;
}

QString signedInUserId()
{
    const LoginSession* session = LoginSession::Current();
    return session ? session->GetHelixidInfo().GetUserId() : QString();
}

} // namespace

UserTableWidget::UserTableWidget(QWidget* parent)
    : ServiceTableWidget(parent, AccessInfo(), ColumnCount), m_ui(std::make_shared<Ui_UserTableWidget>())
{
    // setupUi has to come first, because SetUpTable and the connections use the widgets it
    // creates. SetUpTable is virtual, but during construction the call runs this class's version.
    m_ui->setupUi(this);
    SetUpTable();
    m_ui->btnDelete->setEnabled(false);
    connect(m_ui->btnAdd, &QToolButton::clicked, this, &UserTableWidget::OnAdd);
    connect(m_ui->btnDelete, &QToolButton::clicked, this, &UserTableWidget::OnDelete);
    connect(m_ui->toolButtonRefresh, &QToolButton::clicked, this, &UserTableWidget::OnRefresh);
    connect(m_ui->userTable, &QTableWidget::itemSelectionChanged, this, &UserTableWidget::OnSelectionChanged);
}

UserTableWidget::~UserTableWidget()
{
    // The destructor body runs before the members are destroyed, so the records go while the added
    // users they point to still exist.
    DeleteRecordObjects();
}

QTableWidget* UserTableWidget::GetUserTable() const
{
    return m_ui->userTable;
}

void UserTableWidget::SelectFirstRow()
{
    if (m_ui->userTable->rowCount() > 0) {
        SelectCell(EmailColumn, 0);
    }
}

void UserTableWidget::SetUpTable()
{
    SetTable(m_ui->userTable);
    SetUpColumns({tr("User Id"), tr("User Email"), tr("Admin"), tr("Creation Date"), tr("Last Modified Date"),
                  tr("Last Modified User")},
                 {0, 200, 70, 110, 110, 110}, EmailColumn);
    // The id column is hidden but still needed: its text is what matches a row with its record.
    for (int column : {UserIdColumn, CreationDateColumn, ModificationDateColumn, ModificationUserColumn}) {
        m_ui->userTable->hideColumn(column);
    }
}

void UserTableWidget::AddNewRecord()
{
    AddUserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QStringList duplicates;
    {
        // The block ends the life of the WaitCursor before the warning below opens.
        WaitCursor wait;
        for (const QString& entry : dialog.GetEmails()) {
            const QString email = entry.trimmed();
            bool known = false;
            // An accepted address gets its row before the next one is checked, so a repeat within
            // the same dialog is caught too: of two entries that differ only in letter case, the
            // second is reported.
            for (int row = 0; row < m_ui->userTable->rowCount() && !known; ++row) {
                known = CellText(row, EmailColumn).compare(email, Qt::CaseInsensitive) == 0;
            }
            if (known) {
                duplicates << QStringLiteral("\"%1\"").arg(email);
                continue;
            }
            // Sorting stays off until ClearRecords turns it on again, because AddRecord restores
            // the state it finds. The new row therefore stays at the top, where AddRecord selects
            // it.
            m_ui->userTable->setSortingEnabled(false);
            // A std::list keeps its elements in place, so pointers held by earlier records survive
            // later additions; a vector could move the users.
            AccountUserInfo* user = &m_addedUsers.emplace_back();
            user->SetModificationUser(QStringLiteral("Quorvane"));
            // A placeholder: AddRecord assigns a temporary id to records in the Added state.
            user->SetUserId(0);
            user->SetUserEmail(email);
            // Administrator rights are granted by ticking the box, never by default.
            user->SetAdminFlag(0);
            AddRecord(user, TableInfoRecord::Added);
        }
    }
    if (!duplicates.isEmpty()) {
        HostMessage::Warning(logsrc::UserTableWidget, this, tr("Invalid Email Addresses"),
                             tr("The following email addresses are duplicates and were not inserted: %1")
                                 .arg(duplicates.join(", ")));
    }
    emit CanApplyChanged();
}

void UserTableWidget::ClearRecords()
{
    // The records point into m_addedUsers, so they are deleted before that list is cleared.
    DeleteRecordObjects();
    m_ui->userTable->setRowCount(0);
    m_addedUsers.clear();
    m_ui->userTable->setSortingEnabled(true);
    emit Apply();
}

void UserTableWidget::AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state)
{
    auto* user = dynamic_cast<AccountUserInfo*>(item);
    if (!user) {
        return;
    }
    QTableWidget* table = m_ui->userTable;
    const bool sorting = table->isSortingEnabled();
    // With sorting on, setItem could move the row while it is being filled, and later writes to
    // row 0 would land on another user.
    table->setSortingEnabled(false);
    m_records.append(new TableInfoRecord(this, user, state));
    table->insertRow(0);
    table->hideRow(0);
    table->setRowHeight(0, 24);

    const bool otherUser = user->GetHelixidId() != signedInUserId();
    const Qt::ItemFlags flags = otherUser ? kUserRowSelectable : Qt::ItemFlags(Qt::ItemIsEnabled);
    // The id must be final before the id cell and the check box handler below take their copies of
    // it.
    if (state == TableInfoRecord::Added) {
        user->SetUserId(NextTemporaryId());
    }
    auto* id = new QTableWidgetItem(QString::number(user->GetUserId()));
    id->setFlags(flags);
    table->setItem(0, UserIdColumn, id);
    auto* email = new CaseInsensitiveTableWidgetItem(user->GetUserEmail());
    email->setFlags(flags);
    table->setItem(0, EmailColumn, email);

    auto* admin = new QCheckBox(table);
    admin->setChecked(user->GetAdminFlag() > 0);
    admin->setEnabled(otherUser);
    const int userId = user->GetUserId();
    // Connected after setChecked, because OnAdminFlagChanged toggles the flag instead of reading
    // the box: a signal from the initial tick would clear an administrator's flag. The handler
    // captures the id rather than the row, since row numbers shift.
    connect(admin, &QCheckBox::stateChanged, this, [this, userId] { OnAdminFlagChanged(userId); });
    table->setCellWidget(0, AdminColumn, admin);
    // A table does not sort by its cell widgets, so this item behind the check box carries 1 or 0
    // as the sort key.
    auto* adminSort =
        new QTableWidgetItem(user->GetAdminFlag() > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    adminSort->setFlags(Qt::NoItemFlags);
    table->setItem(0, AdminColumn, adminSort);
    SetResourceInfoItems(0, CreationDateColumn, ModificationDateColumn, ModificationUserColumn, user, flags);

    table->showRow(0);
    table->resizeRowToContents(0);
    emit CanApplyChanged();
    table->setSortingEnabled(sorting);
    SelectCell(EmailColumn, 0);
    emit Apply();
}

void UserTableWidget::OnAdminFlagChanged(int userId)
{
    const QString id = QString::number(userId);
    for (int row = 0; row < m_ui->userTable->rowCount(); ++row) {
        // Only the id column: an e-mail or date that reads like the id is no match.
        if (CellText(row, UserIdColumn) != id) {
            continue;
        }
        if (QTableWidgetItem* sort = m_ui->userTable->item(row, AdminColumn)) {
            bool number = false;
            const int value = sort->text().toInt(&number);
            // With sorting on, a new key can move the row, so the search ends right after this.
            sort->setText(number && value != 0 ? QStringLiteral("0") : QStringLiteral("1"));
        }
        break;
    }
    for (TableInfoRecord* record : m_records) {
        AccountUserInfo* user = userOf(record);
        if (!user || user->GetUserId() != userId) {
            continue;
        }
        // An added user stays Added, being new as a whole. A listed user becomes Modified and
        // remains so even when the box is set back.
        if (record->GetState() != TableInfoRecord::Added) {
            record->SetState(TableInfoRecord::Modified);
        }
        user->SetAdminFlag(user->GetAdminFlag() == 0 ? 1 : 0);
        break;
    }
    emit Apply();
}

// Needs a non-null record and the current row number; removing the row moves the rows below it up
// by one.
void UserTableWidget::DeleteRecord(const RecordEntry& entry)
{
    AccountUserInfo* user = userOf(entry.record);
    switch (entry.record->GetState()) {
    case TableInfoRecord::Added:
        m_records.removeOne(entry.record);
        delete entry.record;
        break;
    case TableInfoRecord::Modified:
    case TableInfoRecord::Unchanged:
        // The record stays in m_records after its row is gone, so the deletion can still be
        // reported.
        entry.record->SetState(TableInfoRecord::Deleted);
        break;
    case TableInfoRecord::Deleted:
        break;
    }
    m_ui->userTable->removeRow(entry.row);
    // Users are matched by address, so one from the dialog's list is not found here and only an
    // added user is freed. Erasing a list element leaves the addresses of the others valid.
    for (auto it = m_addedUsers.begin(); it != m_addedUsers.end(); ++it) {
        if (&*it == user) {
            m_addedUsers.erase(it);
            break;
        }
    }
    emit CanApplyChanged();
    emit Apply();
}

// Indexes the records by user id, then looks up each row's id cell. The result keeps the order of
// the given rows; a row whose id is no number or has no record is left out.
QList<TableInfoRecordsManager::RecordEntry> UserTableWidget::GetRecords(const QList<int>& rows)
{
    QHash<int, TableInfoRecord*> byId;
    for (TableInfoRecord* record : m_records) {
        if (const AccountUserInfo* user = userOf(record)) {
            byId.insert(user->GetUserId(), record);
        }
    }
    QList<RecordEntry> entries;
    for (int row : rows) {
        bool ok = false;
        const int id = CellText(row, UserIdColumn).toInt(&ok);
        if (ok && byId.contains(id)) {
            entries.append({byId.value(id), row});
        }
    }
    return entries;
}

void UserTableWidget::OnRefresh()
{
    emit Refresh();
}

void UserTableWidget::OnSelectionChanged()
{
    m_ui->btnDelete->setEnabled(!m_ui->userTable->selectedItems().isEmpty());
}

} // namespace kvo
