/*
 * Edits the members of one group along with the text sent in invitations. The group chooser drives
 * everything: ListItems takes the access of the chosen group, hands it to the table and loads the
 * members into m_groupUsers, to which the rows point. SaveItems sends its requests with the access
 * set by the last listing, so a change of group has to save before it lists. m_tableWasModified
 * remembers table edits across listings, because each listing replaces the records that knew about
 * them.
 */
#include "service_plugin/Dialogs/ManageGroupUserDialog.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/GroupUserTableWidget.h"
#include "service_plugin/Widgets/PersonalInvitationMessage.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_ManageGroupUserDialog.h"

#include <QComboBox>
#include <QPushButton>

namespace kvo {

ManageGroupUserDialog::ManageGroupUserDialog(QWidget* parent, const AccessInfo& access)
    : ServiceManagementDialog(parent, access), m_ui(std::make_shared<Ui_ManageGroupUserDialog>()),
      m_groupUserTable(new GroupUserTableWidget(this, access))
{
    // The order matters here: the invitation widget must exist before setUpGroupSelector and
    // ListItems, which hide or show it, and the chooser must be filled before ListItems, which
    // reads the current group from it.
    WaitCursor wait;
    SetTableWidget(m_groupUserTable);
    m_ui->setupUi(this);
    m_ui->mainLayout->insertWidget(1, m_groupUserTable);
    GetErrorMessageWidget()->hide();
    // Takes index 1 and moves the table to 2, so the invitation message inserted at 3 below comes
    // right after the table.
    m_ui->mainLayout->insertWidget(1, GetErrorMessageWidget());
    m_invitationMessage = new PersonalInvitationMessage(this);
    m_invitationMessage->LoadMessage();
    m_ui->mainLayout->insertWidget(3, m_invitationMessage);
    setUpGroupSelector(access.GetGroupId());
    // Called directly because the chooser's signal is disconnected while it is being filled, so
    // choosing the first group triggers no listing.
    ListItems();
    SetTabOrder();
    connect(m_groupUserTable, &GroupUserTableWidget::Refresh, this, &ManageGroupUserDialog::OnRefresh);
    ConnectOkButton(m_ui->buttonBox);
}

ManageGroupUserDialog::~ManageGroupUserDialog()
{
    // The rows point into m_groupUsers; the account users need no new listing now.
    m_groupUserTable->SetAccessInfo(AccessInfo());
    // A destructor is noexcept by default, so an exception that left it would end the program. It
    // is captured here and goes no further.
    try {
        m_groupUserTable->ClearRecords();
    } catch (...) {
        ServiceException::Capture(logsrc::ManageGroupUserDialog, __LINE__);
    }
}

void ManageGroupUserDialog::setUpGroupSelector(int groupId)
{
    try {
        // Filling the box and choosing an entry change its index. Without this, each such change
        // would run OnSelectedGroupChanged, with its question about saving and a listing, in the
        // middle of the setup.
        disconnect(m_ui->groupComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &ManageGroupUserDialog::OnSelectedGroupChanged);
        const LoginSession* session = LoginSession::Current();
        const QString key = session ? session->GetHelixidInfo().GetLoginUserName() : QString();
        if (!m_groupSelector.SetUpComboBox(m_ui->groupComboBox, key, QStringLiteral("Admin"), false)) {
            ServiceException::Throw(logsrc::ManageGroupUserDialog, SEC_NO_PERMISSION, tr("No groups found."));
        }
        // A groupId below 1 means no wish from the caller, and the dialog's own access decides:
        // groupId 0 with an access for group 7 looks for 7. If that group is not in the box, the
        // first entry is taken.
        if (!m_groupSelector.SetCurrent(groupId >= 1 ? groupId : GetAccess().GetGroupId())) {
            m_ui->groupComboBox->setCurrentIndex(0);
        }
        connect(m_ui->groupComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ManageGroupUserDialog::OnSelectedGroupChanged);
        if (m_ui->groupComboBox->count() == 0) {
            ServiceException::Throw(logsrc::ManageGroupUserDialog, SEC_NO_PERMISSION, tr("No groups found."));
        }
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::ManageGroupUserDialog, __LINE__);
        m_invitationMessage->hide();
        DisplayError(*failure);
    }
}

// Either source is enough, so an edited invitation text is saved even when no member row changed.
bool ManageGroupUserDialog::IsModified()
{
    return m_groupUserTable->IsModified() || m_invitationMessage->IsModified();
}

// Combines the remembered flag with the current records. Once ListItems or SaveItems has seen a
// table change the answer stays true, even after the records were replaced by unmodified ones.
bool ManageGroupUserDialog::IsTableModified() const
{
    return m_tableWasModified || m_groupUserTable->IsModified();
}

AccessInfo ManageGroupUserDialog::GetServiceAccessInfo(int)
{
    return GetAccess();
}

// Needs the invitation message to exist already, as its button and editor are part of the ring.
// Pairs with a null widget are skipped, and Tab inside the member table is turned off so that
// focus can leave it.
void ManageGroupUserDialog::SetTabOrder()
{
    m_groupUserTable->GetUserTable()->setTabKeyNavigation(false);
    QList<QWidget*> chain{m_ui->groupComboBox,
                          m_groupUserTable->findChild<QWidget*>(QStringLiteral("btnAdd")),
                          m_groupUserTable->findChild<QWidget*>(QStringLiteral("btnDelete")),
                          m_groupUserTable->findChild<QWidget*>(QStringLiteral("toolButtonRefresh")),
                          m_groupUserTable->GetUserTable(),
                          m_invitationMessage->GetDefaultButton(),
                          m_invitationMessage->GetEditor(),
                          m_ui->buttonBox->button(QDialogButtonBox::Ok),
                          m_ui->buttonBox->button(QDialogButtonBox::Cancel),
                          m_ui->groupComboBox};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        if (chain[i] && chain[i + 1]) {
            setTabOrder(chain[i], chain[i + 1]);
        }
    }
}

void ManageGroupUserDialog::OnSelectedGroupChanged(int)
{
    // The chooser already shows the new group, but GetAccess still belongs to the earlier one
    // until ListItems replaces it. Saving therefore has to come first, or the edits would go to
    // the wrong group. Any other answer than Yes lets the listing discard the table's edits.
    if (IsModified() &&
        HostMessage::Question(logsrc::ManageGroupUserDialog, this, tr("Save Changes"),
                              tr("Save your changes before proceeding?")) == QMessageBox::Yes) {
        SaveItems();
    }
    ListItems();
}

void ManageGroupUserDialog::ListItems()
{
    try {
        CheckSession();
        WaitCursor wait;
        const AccountGroupInfo* group = m_groupSelector.GetCurrent();
        if (group) {
            // From here on GetAccess stands for the chosen group, for this listing as well as for
            // a later SaveItems.
            SetAccess(group->GetAccessInfo());
            m_groupUserTable->SetAccessInfo(GetAccess());
        }
        // Read before ClearRecords, since the records that carry the changes are gone after it.
        m_tableWasModified = m_tableWasModified || m_groupUserTable->IsModified();
        // Rows must never point into a released list, even when the listing below fails.
        m_groupUserTable->ClearRecords();
        m_groupUsers.clear();
        // Without a chosen group the rows are already cleared, so an empty table is hidden and the
        // error widget takes its place.
        if (!group) {
            m_groupUserTable->hide();
            GetErrorMessageWidget()->show();
            return;
        }
        m_groupUserTable->SetGroup(*group);
        GroupUserManager::ListGroupUsers(GetAccess(), *group, m_groupUsers);
        QList<ResourceInfo*> items;
        // Pointers are taken after the listing has finished filling m_groupUsers, as growth of the
        // list could move the members.
        for (GroupUserInfo& member : m_groupUsers) {
            items.append(&member);
        }
        m_groupUserTable->SetRecords(items);
        m_groupUserTable->show();
        m_invitationMessage->show();
        GetErrorMessageWidget()->hide();
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::ManageGroupUserDialog, __LINE__);
        m_invitationMessage->hide();
        DisplayError(*failure);
    }
}

// Sends the invitation message first and the member changes after it, so a message that fails
// keeps all member requests from being sent. A failure further on leaves the earlier requests in
// force.
int ManageGroupUserDialog::SaveItems()
{
    if (!IsModified()) {
        return 1;
    }
    DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
    // OnOK makes the same check before it calls here. This one covers the other path, a save on
    // change of group, and returns before anything is sent.
    if (!m_groupUserTable->ValidateNewEmails()) {
        return 6;
    }
    try {
        WaitCursor wait;
        m_invitationMessage->SaveMessage();
        // A message that did not reach the service is a failed save, not a quiet one.
        DialogHooks::GetUserPreferenceManager().SaveUserPreferenceOrThrow(false);
        // Set before the member requests, so IsTableModified is also true after a save that failed
        // halfway.
        m_tableWasModified = m_tableWasModified || m_groupUserTable->IsModified();
        auto copies = [this](TableInfoRecord::RecordState state) {
            QList<GroupUserInfo> list;
            for (const GroupUserInfo* member : m_groupUserTable->GetItems<GroupUserInfo>(state)) {
                if (member) {
                    list.append(*member);
                }
            }
            return list;
        };
        GroupUserManager::DeleteGroupUsers(GetAccess(), copies(TableInfoRecord::Deleted));
        GroupUserManager::UpdateGroupUsers(GetAccess(), copies(TableInfoRecord::Modified));
        QList<GroupUserInfo> added = copies(TableInfoRecord::Added);
        // Runs backwards so that removeAt moves only rows already visited. With three rows and an
        // empty address in the middle, index 2 is kept, index 1 is removed, and index 0 is still
        // the first row.
        for (int i = added.size() - 1; i >= 0; --i) {
            if (added[i].GetUserId() < 0) {
                added[i].SetUserId(0);
            }
            if (added[i].GetUserEmail().isEmpty()) {
                added.removeAt(i);
            }
        }
        GroupUserManager::AddGroupUsers(GetAccess(), added);
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::ManageGroupUserDialog, __LINE__);
        HostMessage::Warning(logsrc::ManageGroupUserDialog, this, tr("Change Group User"),
                             QString::fromStdWString(failure->message()));
        return 6;
    }
    return 1;
}

void ManageGroupUserDialog::OnOK()
{
    // Text still in an open cell editor has to reach the records first, or IsModified and the
    // address check would work without it.
    m_groupUserTable->CommitPendingEdits();
    if (const AccountGroupInfo* group = m_groupSelector.GetCurrent()) {
        CommonBehaviourDialog::SetLastUsedGroup(group->GetAccessInfo());
    }
    // An address the check refuses is the user's to mend: the rows typed so far stay.
    if (IsModified() && !m_groupUserTable->ValidateNewEmails()) {
        return;
    }
    // Bit 0 marks success: 1 & 1 is 1 and closes the dialog, while 6 & 1 is 0 and lists the
    // members again.
    if (SaveItems() & 1) {
        m_groupUserTable->StopEditing();
        accept();
    } else {
        ListItems();
    }
}

} // namespace kvo
