// The group detail dialog against nimbra-local: pending invitations first, accepting and leaving
// sent on OK as one request per group for the signed-in user, the administrator's role, and a
// refresh that drops unsaved changes.

#include "ModelDialogServer.h"

#include "service_plugin/Dialogs/GroupActionItem.h"
#include "service_plugin/Dialogs/GroupDetailDialog.h"
#include "service_plugin/Dialogs/GroupDetailModel.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/ManagePushButton.h"
#include "service_plugin/Widgets/NotificationServiceButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kvo::GroupDetailDialog;
using kvo::GroupDetailPair;

// The helpers look at the dialog as the user does, through the sorted table, and find groups by id
// because a group's row changes with sorting, accepting and removing.
class GroupDetail : public ymrtest::ModelDialogServer
{
protected:
    // (name, status) of each row in view order.
    static QStringList Rows(GroupDetailDialog& dialog)
    {
        // Column 2 holds a pair whose first part is the name, column 1 the status, so a row reads
        // like "Alpha harbour Pending".
        QStringList rows;
        QAbstractItemModel* view = dialog.GetGroupTable()->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            rows << view->index(row, 2).data().value<GroupDetailPair>().first + " " +
                        view->index(row, 1).data().toString();
        }
        return rows;
    }
    // Gives the group's present row in the view, or -1 once it is no longer listed. Look it up
    // again after anything that may sort or list anew.
    static int ViewRow(GroupDetailDialog& dialog, int groupId)
    {
        QAbstractItemModel* view = dialog.GetGroupTable()->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            if (dialog.GetGroupId(view->index(row, 0)) == groupId) {
                return row;
            }
        }
        return -1;
    }
    // indexWidget() finds only widgets already placed in the table, so null means either that the
    // group is not listed or that the cell has no widget.
    static QWidget* Cell(GroupDetailDialog& dialog, int groupId, int column)
    {
        const int row = ViewRow(dialog, groupId);
        return row < 0
                   ? nullptr
                   : dialog.GetGroupTable()->indexWidget(dialog.GetGroupTable()->model()->index(row, column));
    }
    static void Click(GroupDetailDialog& dialog, int groupId, const char* button)
    {
        auto* item = qobject_cast<kvo::GroupActionItem*>(Cell(dialog, groupId, 3));
        // A failed ASSERT returns from this helper only; the calling test runs on and its later
        // checks may fail as a result.
        ASSERT_TRUE(item) << "no action item for group " << groupId;
        item->findChild<QPushButton*>(button)->click();
    }
    static void PressOk(GroupDetailDialog& dialog)
    {
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    // Asks the service as the signed-in user instead of reading the dialog's model, so it shows
    // what was really stored. It throws when the service refuses the membership.
    kvo::GroupUserInfo Membership(const char* account, int groupId, int userId)
    {
        return kvo::GroupUserManager::GetGroupUser(Access(account, groupId), groupId, userId);
    }
};

// First: the later tests accept the invitations of the suite's server.
TEST_F(GroupDetail, OkStoresTheChosenDefaultGroup)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    auto* chooser = dialog.findChild<QComboBox*>("comboBoxGroup");
    // Guarantees a real group besides the "Last Used" entry.
    ASSERT_GT(chooser->count(), 1);
    EXPECT_EQ(chooser->itemText(0), "Last Used");
    int pending = 0;
    for (const kvo::AccountGroupInfo& group : dialog.GetModel()->GetGroups()) {
        if (group.GetGroupStatus() == "Pending") {
            ++pending;
            // Matches by prefix, so an entry is found by its group name even if more text follows
            // it.
            EXPECT_EQ(chooser->findText(group.GetGroupName(), Qt::MatchStartsWith), -1)
                << "a pending group is no default: " << group.GetGroupName().toStdString();
        }
    }
    // Without this count the loop would also pass if no group were pending and nothing had been
    // checked.
    EXPECT_EQ(pending, 3);
    // If no entry matched, findText() would return -1 and clear the selection, and the check for
    // group 37 below would fail.
    chooser->setCurrentIndex(chooser->findText("Review", Qt::MatchStartsWith));
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_preferences.GetUserPreference(false).GetDefaultGroup().GetGroupId(), 37);
    // The account is stored along with the group id, as the user's groups come from more than one
    // account.
    EXPECT_EQ(m_preferences.GetUserPreference(false).GetDefaultGroup().GetAccountId(), AlphaTown());
}

TEST_F(GroupDetail, ListsEveryAccountsGroupsWithPendingOnesFirst)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 37));
    EXPECT_EQ(dialog.windowTitle(), "Groups");
    // isVisibleTo() answers for the case that the dialog were shown, which it is not in this test.
    EXPECT_FALSE(dialog.GetErrorMessageWidget()->isVisibleTo(&dialog));
    const QStringList rows = Rows(dialog);
    ASSERT_EQ(rows.size(), 7) << rows.join(", ").toStdString();
    // Pending rows first, each part by name without regard to case.
    int firstAccepted = 0;
    // Counts the leading pending rows. With three of them firstAccepted is 3, and the next loop
    // fails if a pending row turns up at row 3 or later.
    while (firstAccepted < rows.size() && rows[firstAccepted].endsWith(" Pending")) {
        ++firstAccepted;
    }
    for (int row = firstAccepted; row < rows.size(); ++row) {
        EXPECT_FALSE(rows[row].endsWith(" Pending")) << rows.join(", ").toStdString();
    }
    EXPECT_TRUE(rows.contains("Alpha harbour Pending")) << "the other account's invitation";
    for (int row = 1; row < rows.size(); ++row) {
        // Name order starts afresh at the first accepted row, so that row is not compared with the
        // last pending one before it.
        if (row != firstAccepted) {
            EXPECT_LT(rows[row - 1].toLower(), rows[row].toLower()) << rows.join(", ").toStdString();
        }
    }
    // The access's group is current.
    EXPECT_EQ(dialog.GetGroupId(dialog.GetGroupTable()->currentIndex()), 37);

    // Cells: status icon, action buttons by status, account name, notification button.
    auto* status = qobject_cast<QLabel*>(Cell(dialog, 41, 1));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->toolTip(), "Pending");
    EXPECT_EQ(qobject_cast<QLabel*>(Cell(dialog, 31, 1))->toolTip(), "Active");
    auto* pending = qobject_cast<kvo::GroupActionItem*>(Cell(dialog, 41, 3));
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->findChild<QPushButton*>("acceptButton")->isHidden());
    // The same button rejects a pending invitation and removes an accepted membership; its tooltip
    // follows the status.
    EXPECT_EQ(pending->findChild<QPushButton*>("removeButton")->toolTip(), "Reject");
    auto* accepted = qobject_cast<kvo::GroupActionItem*>(Cell(dialog, 31, 3));
    EXPECT_TRUE(accepted->findChild<QPushButton*>("acceptButton")->isHidden());
    EXPECT_EQ(accepted->findChild<QPushButton*>("removeButton")->toolTip(), "Remove");
    EXPECT_EQ(qobject_cast<QLabel*>(Cell(dialog, 41, 4))->text(), "Beta City");
    auto* notify = qobject_cast<kvo::NotificationServiceButton*>(Cell(dialog, 41, 5));
    ASSERT_TRUE(notify);
    // The button already names the group to join but stays disabled while the invitation is
    // pending; for the accepted group 31 it is enabled.
    EXPECT_FALSE(notify->isEnabled());
    EXPECT_EQ(notify->text(), "Join Group Alpha harbour");
    EXPECT_TRUE(Cell(dialog, 31, 5)->isEnabled());

    // An access whose group the user is not in makes the first model row current.
    GroupDetailDialog other(nullptr, Access(AlphaTown(), 99));
    // The first group of the model is meant here, which need not be the top row, as the view sorts
    // through a proxy.
    EXPECT_EQ(other.GetGroupId(other.GetGroupTable()->currentIndex()),
              other.GetModel()->GetGroups().first().GetGroupId());
}

TEST_F(GroupDetail, UnfoldedNamesGrowTheirRowsAndSortingFoldsThemAgain)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    dialog.show();
    QTableView* table = dialog.GetGroupTable();
    const int row = ViewRow(dialog, 31);
    const int normal = table->rowHeight(row);
    // The later comparisons mean something only if the row starts out folded, at the default
    // height.
    ASSERT_EQ(normal, dialog.GetDefaultRowHeight());
    dialog.findChild<QToolButton*>("btnExpandAll")->click();
    EXPECT_GT(table->rowHeight(row), normal);
    // Emits the header's signal directly in place of a mouse click on the name column.
    table->horizontalHeader()->sectionClicked(2);
    // The row is looked up again, because sorting may have moved group 31.
    EXPECT_EQ(table->rowHeight(ViewRow(dialog, 31)), normal);

    // Viewing an invitation opens it in the invitation dialog over the row.
    auto* item = qobject_cast<kvo::GroupActionItem*>(Cell(dialog, 31, 3));
    ASSERT_TRUE(item);
    QString title;
    // The timer is set before the click because the click does not return while the modal dialog
    // is open. It fires within that dialog's event loop, waits for the window, notes its title and
    // closes it, which lets the click return.
    QTimer::singleShot(0, [&title] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        title = QApplication::activeModalWidget()->windowTitle();
        QApplication::activeModalWidget()->close();
    });
    item->findChild<QPushButton*>("viewButton")->click();
    EXPECT_EQ(title, "Zenolith Velmora Invitation");
    EXPECT_TRUE(m_boxes.Take().isEmpty());
}

// One button does two things in turn: the first click creates the group and changes the label, the
// second opens the page of the group just created.
TEST_F(GroupDetail, TheNotificationButtonCreatesTheGroupThenOpensItsPage)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 35));
    auto* button = qobject_cast<kvo::NotificationServiceButton*>(Cell(dialog, 35, 5));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Join Group Empty");
    button->click();
    EXPECT_TRUE(m_boxes.Take().isEmpty());
    EXPECT_EQ(button->text(), "View Group");
    // The view's row has to be mapped through the proxy to reach the right group in the model,
    // since the two orders can differ.
    const QString id =
        dialog.GetModel()
            ->GetGroupAt(dialog.GetProxy()
                             ->mapToSource(dialog.GetGroupTable()->model()->index(ViewRow(dialog, 35), 0))
                             .row())
            ->GetFernwaveGroupId();
    // With an empty id the check of the address ending below would prove little.
    ASSERT_FALSE(id.isEmpty());
    button->click();
    EXPECT_TRUE(m_boxes.Take().isEmpty());
    // A single address after two clicks shows that creating the group did not open the browser.
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened[0].startsWith("https://")) << m_opened[0].toStdString();
    EXPECT_TRUE(m_opened[0].endsWith("/Groups/Profile/" + id)) << m_opened[0].toStdString();
}

TEST_F(GroupDetail, HiddenModelAndUserColumnsMakeTheirButtonsOnlyWhenAsked)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 35));
    QTableView* table = dialog.GetGroupTable();
    ASSERT_GE(ViewRow(dialog, 35), 0);
    // Hidden columns get no widgets along with the others, so code that reaches for these cells
    // must expect null.
    for (int column : {6, 7}) {
        EXPECT_TRUE(table->isColumnHidden(column));
        EXPECT_EQ(Cell(dialog, 35, column), nullptr) << "persistent editor in hidden column " << column;
    }
    const QModelIndex cell = table->model()->index(ViewRow(dialog, 35), 7);
    QAbstractItemDelegate* delegate = table->itemDelegateForColumn(7);
    ASSERT_TRUE(delegate);
    QWidget parent;
    // The editor is a child of parent but owned by the unique_ptr. Declared later, it is destroyed
    // first and leaves its parent's list of children, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), cell));
    auto* users = qobject_cast<kvo::ManagePushButton*>(editor.get());
    ASSERT_TRUE(users);
    // The label carries the cell's own number: a value of 4 gives "Users (4)".
    EXPECT_EQ(users->text(), QString("Users (%1)").arg(cell.data().toInt()));
}

TEST_F(GroupDetail, RemovingAskedNoOrARefreshDeclinedKeepsEverything)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    // Queued before the click, since the question is asked and answered while the click runs.
    m_boxes.Answer(QMessageBox::No);
    Click(dialog, 35, "removeButton");
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Reject Invitation | Rejecting this invitation will remove your membership "
                          "from this group, continue?"});
    EXPECT_GE(ViewRow(dialog, 35), 0);
    EXPECT_FALSE(dialog.IsModified());

    // Accepting changes the dialog's own data at once and marks it modified; nothing is sent until
    // OK.
    Click(dialog, 41, "acceptButton");
    EXPECT_TRUE(dialog.IsModified());
    // value(0) gives an empty string if no row matches, so a missing group fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(Rows(dialog).filter("Alpha harbour").value(0), "Alpha harbour Accepted");
    Server().ClearLog();
    m_boxes.Answer(QMessageBox::No);
    dialog.findChild<QToolButton*>("toolButtonRefresh")->click();
    EXPECT_EQ(m_boxes.Take(), QStringList{"Groups | Save changes before refreshing?"});
    // Answering No still refreshes: the status comes back from the server as Pending, so the
    // acceptance is lost.
    EXPECT_EQ(Rows(dialog).filter("Alpha harbour").value(0), "Alpha harbour Pending");
    EXPECT_FALSE(dialog.IsModified());
    // The log was cleared just before the refresh, so an empty result shows that the declined
    // refresh sent no membership change.
    EXPECT_TRUE(Requests("/group/[0-9]+/user$").isEmpty());
}

TEST_F(GroupDetail, AcceptingOneAndLeavingAnotherSendsOneDeletionThenOneUpdate)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    Click(dialog, 32, "acceptButton");
    m_boxes.Answer(QMessageBox::Yes);
    Click(dialog, 33, "removeButton");
    // The group leaves the table as soon as the question is answered Yes, before OK sends the
    // deletion.
    EXPECT_EQ(ViewRow(dialog, 33), -1);
    // Drops the requests made while listing, so the log holds what OK sends.
    Server().ClearLog();

    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    // The acceptance was clicked first, yet the deletion goes out first. Each group has its own
    // request, and the pattern leaves out the other paths called meanwhile.
    EXPECT_EQ(Requests("/group/[0-9]+/user$", &bodies),
              (QStringList{"DELETE /api/account/@me/group/33/user", "POST /api/account/@me/group/32/user"}));
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0].array().size(), 1);
    EXPECT_EQ(bodies[0].array().at(0)["UserId"].toInt(), 601);
    const QJsonObject accept = bodies[1].array().at(0).toObject();
    EXPECT_EQ(accept["UserId"].toInt(), 601);
    EXPECT_EQ(accept["GroupStatus"].toString(), "Accepted");
    // The member's own acceptance leaves the role the administrator gave.
    EXPECT_EQ(accept["GroupUserRole"].toString(), "");
    EXPECT_EQ(Membership(AlphaTown(), 32, 601).GetGroupUserRole(), "Author");
    EXPECT_EQ(Membership(AlphaTown(), 32, 601).GetGroupStatus(), "Accepted");
    // No longer a member: the service does not even show the membership to her.
    EXPECT_ANY_THROW(Membership(AlphaTown(), 33, 601));
    // Tests a single bit, because other refresh flags may be set at the same time.
    EXPECT_TRUE(kvo::DialogHooks::TakeStartPageRefresh() & kvo::DialogHooks::GroupsChanged);
}

TEST_F(GroupDetail, AnAdministratorAcceptsAsPublisher)
{
    SignInAs("admin.adam");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 34));
    Click(dialog, 34, "acceptButton");
    Server().ClearLog();
    PressOk(dialog);
    QList<QJsonDocument> bodies;
    EXPECT_EQ(Requests("/group/[0-9]+/user$", &bodies), QStringList{"POST /api/account/@me/group/34/user"});
    ASSERT_EQ(bodies.size(), 1);
    // An administrator's own acceptance sends a role, whereas the member's in the test before
    // sends an empty one and keeps the role already given.
    EXPECT_EQ(bodies[0].array().at(0)["GroupUserRole"].toString(), "Publisher");
    EXPECT_EQ(bodies[0].array().at(0)["UserId"].toInt(), 602);
    EXPECT_EQ(Membership(AlphaTown(), 34, 602).GetGroupUserRole(), "Publisher");
}

TEST_F(GroupDetail, InvitationsOfTwoAccountsGoOneRequestPerGroup)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    // Group 36 belongs to one account and group 41 to the other; both are accepted before a single
    // OK.
    Click(dialog, 36, "acceptButton");
    Click(dialog, 41, "acceptButton");
    Server().ClearLog();
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_boxes.Take().isEmpty());
    EXPECT_EQ(Requests("/group/[0-9]+/user$"),
              (QStringList{"POST /api/account/@me/group/36/user", "POST /api/account/@me/group/41/user"}));
    // Each membership is read through its own account, which shows that the second request reached
    // the other account although both paths say "@me".
    EXPECT_EQ(Membership(AlphaTown(), 36, 601).GetGroupStatus(), "Accepted");
    EXPECT_EQ(Membership(BetaCity(), 41, 601).GetGroupStatus(), "Accepted");
}

TEST_F(GroupDetail, AFailedSaveWarnsListsAgainAndStaysOpen)
{
    SignInAs("member.mia");
    GroupDetailDialog dialog(nullptr, Access(AlphaTown(), 31));
    m_boxes.Answer(QMessageBox::Yes);
    Click(dialog, 37, "removeButton");
    // Removes the confirmation of the removal from the record, so that the warning about the
    // failed save is the one box left to check.
    m_boxes.Take();
    // The fault covers just the deletion for group 37, so the listing that follows the failure
    // still works.
    Server().AddFault({{"Method", "DELETE"}, {"Path", "/api/account/@me/group/37/user"}, {"Status", 500}});
    PressOk(dialog);
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Change Group User | ")) << shown[0].toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Listed again: the group is back and nothing is pending.
    EXPECT_GE(ViewRow(dialog, 37), 0);
    // The removal is not kept for another try; the user has to ask for it again after the warning.
    EXPECT_FALSE(dialog.IsModified());
}

} // namespace
