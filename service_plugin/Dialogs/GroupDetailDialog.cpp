/*
 * Shows the user's groups in a table, lets the user choose a default group and saves changed
 * memberships to the service. Groups flow from the combo box setup or from ListItems through
 * SetGroups into the model, and the sorted proxy feeds the table, whose cells are persistent
 * editors made by the delegates. Accept and remove only mark records in the model; OnOK sends them
 * through SaveItems, SendPerGroup and BuildGroupUsers. m_access remembers the group to select and
 * the host to list from. Listing failures replace the table with an error message, while saving
 * failures show a warning and reload the list.
 */
#include "service_plugin/Dialogs/GroupDetailDialog.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Dialogs/GroupDetailDelegates.h"
#include "service_plugin/Dialogs/GroupDetailModel.h"
#include "service_plugin/Dialogs/QSelectedTreeWidget.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserGroupManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"
#include "ui_GroupDetailDialog.h"

#include "YMR_Framework/WaitCursor.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>

#include <map>
#include <utility>

namespace kvo {

namespace {

// Indexed by table column, one entry for each of the eight columns. Column 0 carries the group id
// and has no width; columns 6 and 7 have widths although SetUpTable hides them.
const int kColumnWidths[] = {0, 16, 120, 50, 110, 60, 40, 40};

// Having no session at all counts as expired, so callers need not test for that case separately.
bool sessionExpired()
{
    const LoginSession* session = LoginSession::Current();
    return !session || !session->IsLoginValid();
}

// A free function has no tr(), so the text is translated through an explicit context. The
// attribute lets callers rely on control not coming back.
[[noreturn]] void throwExpired()
{
    ServiceException::Throw(logsrc::GroupDetailDialog, SEC_SESSION_EXPIRED,
                            QCoreApplication::translate("QObject",
                                                        "Your session has expired or you do not have "
                                                        "permissions. Login again or contact your "
                                                        "administrator."));
}

} // namespace

// The order matters: the widgets must exist before the model is attached, and the model and
// delegates before SetUpGroupComboBox, which already fills the table and opens its editors. Column
// widths follow once the table has its columns.
GroupDetailDialog::GroupDetailDialog(QWidget* parent, const AccessInfo& access)
    : ResizeTableDialog(parent, 8), m_ui(std::make_shared<Ui_GroupDetailDialog>()), m_access(access)
{
    {
        // The inner block ends the wait cursor before the model and combo box are set up.
        WaitCursor wait;
        m_ui->setupUi(this);
        SetTable(m_ui->groupTable);
        setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
        m_ui->mainLayout->insertWidget(1, GetErrorMessageWidget());
        GetErrorMessageWidget()->hide();
    }
    SetUpModel();
    SetUpGroupComboBox();
    connect(m_ui->toolButtonRefresh, &QToolButton::clicked, this, &CommonBehaviourDialog::OnRefresh);
    ConnectOkButton(m_ui->buttonBox);
    if (QPushButton* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel)) {
        // Drops all receivers of the box's rejected signal, so that Cancel closes the dialog
        // through the button's own click and not a second time through the box.
        disconnect(m_ui->buttonBox, &QDialogButtonBox::rejected, nullptr, nullptr);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    SetUpTable();
    ResizeColumns();
    SetUpTabOrder();
}

GroupDetailDialog::~GroupDetailDialog() = default;

QTableView* GroupDetailDialog::GetGroupTable() const
{
    return m_ui->groupTable;
}

QToolButton* GroupDetailDialog::GetExpandAllButton() const
{
    return m_ui->btnExpandAll;
}

QToolButton* GroupDetailDialog::GetCollapseAllButton() const
{
    return m_ui->btnCollapseAll;
}

// The delegates must be set before SetGroups runs, because the persistent editors it opens are
// made by them. The view does not take ownership of a delegate; the dialog owns them as their
// parent.
void GroupDetailDialog::SetUpModel()
{
    m_model = new GroupDetailModel(this);
    m_proxy = new GroupDetailSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    QTableView* table = m_ui->groupTable;
    table->setModel(m_proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(1, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setItemDelegateForColumn(1, new GroupStatusItemDelegate(this));
    table->setItemDelegateForColumn(2, new GroupNameItemDelegate(this));
    table->setItemDelegateForColumn(3, new GroupActionItemDelegate(this));
    table->setItemDelegateForColumn(4, new GroupAccountNameItemDelegate(this));
    table->setItemDelegateForColumn(5, new GroupFernwaveItemDelegate(this));
    table->setItemDelegateForColumn(6, new GroupModelItemDelegate(this));
    table->setItemDelegateForColumn(7, new GroupUserItemDelegate(this));
}

// Lists the groups once and uses the result twice: the table gets the whole list, pending
// memberships included, and the combo box a filtered one with "Last Used" added. Any failure ends
// in the error display, so the dialog still opens.
void GroupDetailDialog::SetUpGroupComboBox()
{
    try {
        const QString login = LoginSession::Current()
                                  ? LoginSession::Current()->GetHelixidInfo().GetLoginUserName()
                                  : QString();
        // False covers a failed listing. An expired session is checked first, so that the user is
        // told to log in again and not that there are no groups.
        if (!m_mediator.SetUpComboBox(m_ui->comboBoxGroup, login, QString(), true)) {
            if (sessionExpired()) {
                throwExpired();
            }
            ServiceException::Throw(logsrc::GroupDetailDialog, SEC_NO_GROUPS,
                                    QCoreApplication::translate("QObject", "No groups found."));
        }
        // A copy is needed here: GetGroupList returns a reference to the shared model's list,
        // which SetModelGroups replaces below.
        const QList<AccountGroupInfo> groups = m_mediator.GetGroupList();
        SetGroups(groups);

        AccountGroupInfo lastUsed;
        lastUsed.SetGroupName(GroupComboboxMediator::sm_comboBoxLastUsed);
        lastUsed.SetGroupStatus(kstr_STATUS_PENDING);
        QList<AccountGroupInfo> choices;
        GroupManager::FilterPendingGroups(groups, choices);
        // Added after the filter has run, so its pending status cannot get it removed from the
        // choices.
        choices.prepend(lastUsed);
        m_mediator.SetModelGroups(choices);

        const AccessInfo preferred =
            DialogHooks::GetUserPreferenceManager().GetUserPreference(false).GetDefaultGroup();
        // The stored preference must name a host, a valid URL, an account and a group id of at
        // least 1. Even then SetCurrent may find no match, for example when group 7 is no longer
        // among the choices, and the first entry is used instead. An empty combo box gets -1, no
        // selection.
        const bool usable = !preferred.GetServiceHost().isEmpty() && preferred.GetUrl(true).isValid() &&
                            !preferred.GetAccountId().isEmpty() && preferred.GetGroupId() >= 1;
        if (!usable || !m_mediator.SetCurrent(preferred.GetGroupId())) {
            // "Last Used" sorts first.
            m_ui->comboBoxGroup->setCurrentIndex(m_ui->comboBoxGroup->count() > 0 ? 0 : -1);
        }
        SelectGroup(m_access.GetGroupId());
        m_ui->groupTable->sortByColumn(1, Qt::AscendingOrder);
    } catch (...) {
        DisplayError(*ServiceException::Capture(logsrc::GroupDetailDialog, __LINE__));
    }
}

void GroupDetailDialog::SetUpTable()
{
    QTableView* table = m_ui->groupTable;
    for (int column = 0; column < 8; ++column) {
        table->setColumnWidth(column, kColumnWidths[column]);
    }
    table->setColumnHidden(6, true);
    table->setColumnHidden(7, true);
    // The scaling gets columns 0 to 5 only; the two hidden columns take no part in it.
    for (int column = 0; column < 6; ++column) {
        GetColumnScale().SetColumnWidth(kColumnWidths[column], column, true);
    }
    table->setCornerButtonEnabled(true);
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Tab would otherwise move from cell to cell inside the table and not reach the next control. The
// chain starts at the refresh button and closes back on it.
void GroupDetailDialog::SetUpTabOrder()
{
    m_ui->groupTable->setTabKeyNavigation(false);
    QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    setTabOrder(m_ui->toolButtonRefresh, m_ui->groupTable);
    setTabOrder(m_ui->groupTable, m_ui->btnExpandAll);
    setTabOrder(m_ui->btnExpandAll, m_ui->btnCollapseAll);
    setTabOrder(m_ui->btnCollapseAll, m_ui->comboBoxGroup);
    setTabOrder(m_ui->comboBoxGroup, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_ui->toolButtonRefresh);
}

// Reloads the table, both on request and after a failed save. The combo box keeps its entries,
// since only the table's model is refilled.
void GroupDetailDialog::ListItems()
{
    try {
        if (sessionExpired()) {
            throwExpired();
        }
        WaitCursor wait;
        // Without an account the listing covers every account of the user.
        AccessInfo everyAccount(m_access.GetServiceHost().isEmpty() ? ServiceHooks::GetCurrentAccess()
                                                                    : m_access);
        // Cleared on a copy: m_access keeps its group id, which SelectGroup needs after the
        // listing.
        everyAccount.SetAccountId(QString());
        everyAccount.SetAccountName(QString());
        everyAccount.SetGroupId(0);
        QList<AccountGroupInfo> groups;
        UserGroupManager::ListUserGroups(everyAccount, 0, QString(), groups, true);
        SetGroups(groups);
        SelectGroup(m_access.GetGroupId());
        // Undoes an earlier DisplayError. It comes after the listing, so a failure leaves the
        // error visible.
        m_ui->groupTable->show();
        GetErrorMessageWidget()->hide();
    } catch (...) {
        DisplayError(*ServiceException::Capture(logsrc::GroupDetailDialog, __LINE__));
    }
}

void GroupDetailDialog::DisplayError(const ServiceException& e)
{
    GetErrorMessageWidget()->show();
    m_ui->groupTable->hide();
    GetErrorMessageWidget()->SetText(
        tr("Can't get group information.\n\n%1").arg(QString::fromUtf8(e.what())));
}

bool GroupDetailDialog::IsModified()
{
    return m_model->IsModified();
}

// Replaces the records and opens the cell widgets again for the new rows, so it must run whenever
// the list is replaced.
void GroupDetailDialog::SetGroups(const QList<AccountGroupInfo>& groups)
{
    m_model->SetGroups(groups);
    QTableView* table = m_ui->groupTable;
    // Read before the editors open, because the delegates use this height to place them, and
    // before a name tree can unfold and enlarge the row.
    m_defaultRowHeight = table->rowHeight(0);
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        // Column 0 has no delegate of its own, and columns 6 and 7 are hidden, so no editors are
        // opened for them.
        for (int column = 1; column <= 5; ++column) {
            table->openPersistentEditor(m_proxy->index(row, column));
        }
    }
}

// Takes a model row and maps it to the sorted view; a row outside the model leaves the selection
// alone.
void GroupDetailDialog::SelectRow(int modelRow)
{
    if (modelRow >= 0 && modelRow < m_model->rowCount()) {
        m_ui->groupTable->setCurrentIndex(m_proxy->mapFromSource(m_model->index(modelRow, 0)));
    }
}

// An unknown id falls back to model row 0. With ids 4, 9 and 12, id 9 selects row 1 and id 5
// selects row 0. Row 0 need not be the top line of the sorted table, and in an empty model
// SelectRow ignores it.
void GroupDetailDialog::SelectGroup(int groupId)
{
    int row = 0;
    const QList<AccountGroupInfo>& groups = m_model->GetGroups();
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).GetGroupId() == groupId) {
            row = i;
            break;
        }
    }
    SelectRow(row);
}

// Returns 0 when the index or its group cannot be resolved. The index is rebuilt in the proxy from
// its row and column before it is mapped to the model.
int GroupDetailDialog::GetGroupId(const QModelIndex& viewIndex) const
{
    if (viewIndex.row() < 0 || viewIndex.column() < 0 || !viewIndex.model() || !m_proxy) {
        return 0;
    }
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(viewIndex.row(), viewIndex.column()));
    const AccountGroupInfo* group = m_model->GetGroupAt(source.row());
    return group ? group->GetGroupId() : 0;
}

// The result depends on the current sort order, so it should be used at once and not stored; -1
// means that no record has the id.
int GroupDetailDialog::ViewRowOfGroup(int groupId) const
{
    const QList<AccountGroupInfo>& groups = m_model->GetGroups();
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).GetGroupId() == groupId) {
            return m_proxy->mapFromSource(m_model->index(i, 0)).row();
        }
    }
    return -1;
}

// Resizes the table's current row; the item is not consulted. The overload taking a group id finds
// its row by itself.
void GroupDetailDialog::DecreaseColumnHeight(QTreeWidgetItem*)
{
    const int row = m_ui->groupTable->currentIndex().row();
    if (row >= 0) {
        m_ui->groupTable->setRowHeight(row, m_defaultRowHeight);
    }
}

// The new height is the one GroupNameItemDelegate computed for this tree, for example 58 for a
// cell of 30. Without an item or a tree of the expected type the row keeps its height.
void GroupDetailDialog::IncreaseColumnHeight(QTreeWidgetItem* item)
{
    const int row = m_ui->groupTable->currentIndex().row();
    auto* tree = item ? qobject_cast<QSelectedTreeWidget*>(item->treeWidget()) : nullptr;
    if (row >= 0 && tree) {
        m_ui->groupTable->setRowHeight(row, tree->GetExpandedHeight());
    }
}

void GroupDetailDialog::DecreaseColumnHeight(int groupId)
{
    const int row = ViewRowOfGroup(groupId);
    if (row >= 0) {
        m_ui->groupTable->setRowHeight(row, m_defaultRowHeight);
    }
}

// Looks the row up by group id, so it also works for a row that is not current and after the table
// was sorted again.
void GroupDetailDialog::IncreaseColumnHeight(int groupId, int height)
{
    const int row = ViewRowOfGroup(groupId);
    if (row >= 0) {
        m_ui->groupTable->setRowHeight(row, height);
    }
}

// The mediator supplies the current record, so the index argument is not needed. The new access
// decides which group the next ListItems selects and which host it asks; without a current entry
// the old one stays.
void GroupDetailDialog::OnGroupChanged(int)
{
    if (const AccountGroupInfo* group = m_mediator.GetCurrent()) {
        m_access = group->GetAccessInfo();
    }
}

// The default group is set before the save and regardless of its outcome. Bit 0 of the result
// means success and closes the dialog; otherwise it stays open and the table is reloaded, which
// replaces the records the user had changed.
void GroupDetailDialog::OnOK()
{
    if (const AccountGroupInfo* group = m_mediator.GetCurrent()) {
        // "Last Used" stores a record without account and group, so the last used group applies.
        SetDefaultGroup(group->GetAccessInfo());
    }
    if (SaveItems() & 1) {
        accept();
    } else {
        ListItems();
    }
}

// Turns group rows into member records for the signed-in user. The access returned is that of the
// first group, so all groups passed in must share one account and group, as SendPerGroup arranges.
// An empty list or a null first entry gives a default access and no members.
AccessInfo GroupDetailDialog::BuildGroupUsers(const QList<AccountGroupInfo*>& groups,
                                              QList<GroupUserInfo>& groupUsers)
{
    groupUsers.clear();
    if (groups.isEmpty() || !groups.first()) {
        return AccessInfo();
    }
    const AccessInfo access = groups.first()->GetAccessInfo();
    for (const AccountGroupInfo* group : groups) {
        if (!group) {
            continue;
        }
        // Looked up per group, since the user's record belongs to an account and the rows can come
        // from different accounts.
        const AccountUserInfo me = UserManager::GetCurrentAccountUser(group->GetAccessInfo(), true);
        GroupUserInfo member;
        member.SetGroupId(group->GetGroupId());
        member.SetUserId(me.GetUserId());
        // A member may not change its own role: the role the administrator gave stays.
        member.SetGroupUserRole(me.GetDefaultGroupUserRole() == kstr_ROLE_ADMIN ? kstr_ROLE_PUBLISHER
                                                                                : QString());
        // Status and invitation come from the table's record, which carries the user's decision;
        // the ids, email and admin flag around them identify who made it.
        member.SetGroupStatus(group->GetGroupStatus());
        member.SetGroupInvitation(group->GetGroupInvitation());
        member.SetFernwaveInvitationUrl(QString());
        member.SetUserEmail(me.GetUserEmail());
        member.SetGroupName(group->GetGroupName());
        member.SetAdminFlag(me.GetAdminFlag());
        groupUsers.append(member);
    }
    return access;
}

// Sends one request per account and group. Rows (A,3), (B,1), (A,3) give two calls: the first for
// (A,3) with two members, the second for (B,1) with one. The account is part of the key, so equal
// group ids in different accounts stay apart.
void GroupDetailDialog::SendPerGroup(const QList<AccountGroupInfo*>& groups, bool remove)
{
    std::map<std::pair<QString, int>, QList<AccountGroupInfo*>> byGroup;
    // The map iterates in key order, so this list keeps the order in which the groups first
    // appeared.
    QList<std::pair<QString, int>> order;
    for (AccountGroupInfo* group : groups) {
        if (!group) {
            continue;
        }
        const std::pair<QString, int> key{group->GetAccountId(), group->GetGroupId()};
        if (byGroup.find(key) == byGroup.end()) {
            order.append(key);
        }
        byGroup[key].append(group);
    }
    // An exception from one request ends the loop: earlier requests have been sent, later ones are
    // not.
    for (const auto& key : order) {
        QList<GroupUserInfo> members;
        const AccessInfo access = BuildGroupUsers(byGroup[key], members);
        if (remove) {
            GroupUserManager::DeleteGroupUsers(access, members);
        } else {
            GroupUserManager::UpdateGroupUsers(access, members);
        }
    }
}

// Returns 1 when there was nothing to save or all requests went through, and 0 after a failure,
// which OnOK answers by reloading.
int GroupDetailDialog::SaveItems()
{
    if (!m_model->IsModified()) {
        return 1;
    }
    try {
        WaitCursor wait;
        // Requested before sending, so it has been asked for even if a later request fails after
        // some changes went through.
        DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
        // Removals go first; if one of them throws, no update is sent.
        SendPerGroup(m_model->GetItems<AccountGroupInfo>(TableInfoRecord::Deleted), true);
        SendPerGroup(m_model->GetItems<AccountGroupInfo>(TableInfoRecord::Modified), false);
        return 1;
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::GroupDetailDialog, __LINE__);
        HostMessage::Warning(logsrc::GroupDetailDialog, this, tr("Change Group User"),
                             QString::fromStdWString(e->message()));
        return 0;
    }
}

} // namespace kvo
