// The account administration dialogs against nimbra-local, offscreen: what reaches the service
// (its request log) when the user adds, changes and removes groups, account users and group
// members; the refusals the service gives and the dialog shows; the table rules that guard the
// rows; the notification-group button's create and open paths with the browser captured.

#include "DialogServer.h"

#include "service_plugin/Dialogs/AddGroupDialog.h"
#include "service_plugin/Dialogs/AddUserDialog.h"
#include "service_plugin/Dialogs/ManageGroupDialog.h"
#include "service_plugin/Dialogs/ManageGroupUserDialog.h"
#include "service_plugin/Dialogs/ManageUsersDialog.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/GroupTableWidget.h"
#include "service_plugin/Widgets/GroupUserTableWidget.h"
#include "service_plugin/Widgets/NotificationServiceButton.h"
#include "service_plugin/Widgets/PersonalInvitationMessage.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"
#include "service_plugin/Widgets/UserTableWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kvo;

// Answers the next dialog of type T that shows under parent. Requests run local event loops
// before the dialog exists, so this looks until it shows (at most 20 s).
template <typename T> void whenShown(QWidget* parent, std::function<void(T*)> answer)
{
    // The timer belongs to parent and parent is also the connection's context, so destroying
    // parent ends the polling. Callers must arm this before the call that opens the dialog: that
    // call does not return until the dialog is closed, and the answer runs from the event loop
    // inside it.
    auto* poll = new QTimer(parent);
    poll->setInterval(10);
    // The lambda's captures are const, so the counter sits behind a shared pointer to be counted
    // up from tick to tick. At 10 ms a tick, 2000 tries make the 20 s.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, parent, [parent, poll, answer, tries] {
        T* dialog = parent->findChild<T*>();
        // A visible dialog ends the search without touching the counter. On tick 2001 the search
        // ends regardless: a dialog that exists but is hidden is still answered, and if there is
        // none the answer never runs, which the caller notices through its own checks.
        if ((dialog && dialog->isVisible()) || ++*tries > 2000) {
            // Stopped before the answer runs, because an answer may enter an event loop of its
            // own, and a timer still running there would answer the same dialog twice. It is
            // released with deleteLater since this code runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            if (dialog) {
                answer(dialog);
            }
        }
    });
    poll->start();
}

// Presses OK as the user would, so the dialog's own wiring decides what follows. The dialog needs
// a button box named buttonBox with an Ok button. The click is synchronous: when this returns, the
// save has been tried and the callers read the result and the request log at once.
void clickOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

// Returns the first row whose cell matches exactly, letter case included, or -1. A cell without an
// item, as one that holds just a widget may be, is skipped. Row numbers go stale when rows are
// added, deleted or listed again, so look them up anew after such a step.
int rowWithText(const QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, column) && table->item(row, column)->text() == text) {
            return row;
        }
    }
    return -1;
}

// Selects the given rows through their item in column 1 and runs the table's delete slot. The rows
// must exist: a -1 from rowWithText has no item to select. A failing ASSERT here leaves this
// helper, not the calling test.
void deleteRows(ServiceTableWidget* widget, const QList<int>& rows)
{
    QTableWidget* table = widget->GetTable();
    // Drops whatever was selected before, such as the row a dialog selects when it opens for a
    // group; otherwise that row would be deleted along with the ones asked for.
    table->clearSelection();
    for (int row : rows) {
        table->item(row, 1)->setSelected(true);
    }
    // The slot is called by name through the meta-object, so a renamed slot still compiles. The
    // returned flag turns that into a test failure instead of a deletion that silently never
    // happened.
    ASSERT_TRUE(QMetaObject::invokeMethod(widget, "OnDelete"));
}

// Fills in and accepts the dialog that AddNewRecord opens. The answer has to be armed first, as
// AddNewRecord returns after the dialog has closed; by then the row is in the table or a refusal
// is in m_boxes.
void addGroup(GroupTableWidget* table, const QString& name, const QString& description)
{
    whenShown<AddGroupDialog>(table, [name, description](AddGroupDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("groupName"))->setText(name);
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("groupDescription"))->setPlainText(description);
        dialog->accept();
    });
    table->AddNewRecord();
}

// A request body is either a bare array or an object that carries the array under Items. Any other
// body gives an empty array, so callers compare the size or a field of the first entry to notice
// it.
QJsonArray bodyArray(const QJsonDocument& body)
{
    return body.isArray() ? body.array() : body.object().value(QStringLiteral("Items")).toArray();
}

using AccountAdmins = ymrtest::DialogServer;

TEST_F(AccountAdmins, OpeningListsTwiceAndOkSendsDeleteUpdateThenAdd)
{
    ManageUsersDialog dialog(nullptr, Access());
    EXPECT_EQ(dialog.windowTitle(), "Account Admins");
    // The accounts for the selector, then the users: once for the selection, once more.
    EXPECT_EQ(Requests(),
              (QStringList{"POST /api/account", "POST /api/account/@me/user", "POST /api/account/@me/user"}));
    // From here three kinds of change are gathered without saving: olga is added, pia gets the
    // administrator tick and abe is deleted. One OK then has a deletion, an update and an addition
    // to put in order.
    UserTableWidget* users = dialog.GetUserTable();
    QTableWidget* table = users->GetUserTable();
    ASSERT_EQ(table->rowCount(), 6); // the administrator, ida and the members of Planning

    // The signed-in administrator's own row: not selectable, its box disabled.
    const int own = rowWithText(table, UserTableWidget::EmailColumn, "ann@nimbra.test");
    ASSERT_GE(own, 0);
    EXPECT_FALSE(table->item(own, UserTableWidget::EmailColumn)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(table->cellWidget(own, UserTableWidget::AdminColumn))->isEnabled());

    // Add one user (ticked as administrator), a duplicate in other letters, and an address twice.
    whenShown<AddUserDialog>(users, [](AddUserDialog* add) {
        // Both separators, the semicolon and the comma, are used on purpose. Of the three
        // addresses the first olga is new, PIA matches the listed pia regardless of case, and the
        // second olga repeats the first, so one row is added and the message names the other two
        // as they were typed.
        add->findChild<QLineEdit*>(QStringLiteral("usersInput"))
            ->setText(QStringLiteral("olga@nimbra.test; PIA@nimbra.test, olga@nimbra.test"));
        add->accept();
    });
    users->AddNewRecord();
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Invalid Email Addresses | The following email addresses are "
                          "duplicates and were not inserted: \"PIA@nimbra.test\", \"olga@nimbra.test\""});
    const int added = rowWithText(table, UserTableWidget::EmailColumn, "olga@nimbra.test");
    ASSERT_GE(added, 0);
    // An unsaved user carries -1 as its id in the table; the request checked below sends 0 in its
    // place.
    EXPECT_EQ(table->item(added, UserTableWidget::UserIdColumn)->text(), "-1");
    auto* addedBox = qobject_cast<QCheckBox*>(table->cellWidget(added, UserTableWidget::AdminColumn));
    EXPECT_FALSE(addedBox->isChecked()); // not an administrator until ticked
    addedBox->setChecked(true);
    // Column 1 holds the e-mail and column 2 the administrator box. Ticking pia, who is already
    // listed, makes an update rather than an addition.
    qobject_cast<QCheckBox*>(table->cellWidget(rowWithText(table, 1, "pia@nimbra.test"), 2))
        ->setChecked(true);
    deleteRows(users, {rowWithText(table, 1, "abe@nimbra.test")});

    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    // The log is emptied by each call, and bodies is filled in step with it, so an index found in
    // sent also picks the body of that request.
    const QStringList sent = Requests(&bodies);
    // Deletions, then updates, then additions (the signed-in user is looked up for the invitation).
    const int deleted = sent.indexOf("DELETE /api/account/@me/user");
    // Updating users has the same method and path as listing them, and indexOf takes the first
    // match. This finds the update because the listings from opening were already taken out of the
    // log; the AdminFlag check on its body confirms it.
    const int updated = sent.indexOf("POST /api/account/@me/user");
    const int addedAt = sent.indexOf("PUT /api/account/@me/user");
    ASSERT_TRUE(deleted >= 0 && updated > deleted && addedAt > updated) << sent.join(", ").toStdString();
    EXPECT_EQ(bodyArray(bodies[deleted]).size(), 1);
    EXPECT_EQ(bodyArray(bodies[updated]).first().toObject().value("AdminFlag").toInt(), 1);
    const QJsonObject put = bodyArray(bodies[addedAt]).first().toObject();
    // The default of -1 tells a missing UserId from a real 0, which toInt() alone would not.
    EXPECT_EQ(put.value("UserId").toInt(-1), 0);
    EXPECT_EQ(put.value("UserEmail").toString(), "olga@nimbra.test");
    EXPECT_EQ(put.value("AdminFlag").toInt(), 1);
    const QJsonArray emails = Server().Emails();
    ASSERT_FALSE(emails.isEmpty());
    EXPECT_EQ(emails.last().toObject().value("Recipient").toString(), "olga@nimbra.test");
    // Tested as one bit, because the value may carry other refresh flags as well.
    EXPECT_TRUE(DialogHooks::TakeStartPageRefresh() & DialogHooks::GroupsChanged);
}

TEST_F(AccountAdmins, TheServiceRefusalOfAChangeIsShownAndTheDialogStaysOpen)
{
    ManageUsersDialog dialog(nullptr, Access());
    QTableWidget* table = dialog.GetUserTable()->GetUserTable();
    const int ida = rowWithText(table, UserTableWidget::EmailColumn, "ida@nimbra.test");
    ASSERT_GE(ida, 0);
    // Leaves one change pending. Without it OK would send nothing and the service would have
    // nothing to refuse.
    qobject_cast<QCheckBox*>(table->cellWidget(ida, UserTableWidget::AdminColumn))->setChecked(true);
    // Meanwhile the session became a plain user's: the service refuses with 403.
    SignInAs("reader.rob");
    Requests();
    // A dialog that was never shown is not visible either, so it has to be shown first for the
    // visibility check after OK to prove that it stayed open.
    dialog.show();
    clickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    // Boxes are recorded as title, bar, text. The title is fixed here, while the wording after it
    // is left open.
    EXPECT_TRUE(shown.first().startsWith("Change User | ")) << shown.first().toStdString();
    // Listed again after the refusal: the account is not rob's to administer.
    EXPECT_TRUE(Requests().contains("POST /api/account/@me/user"));
    EXPECT_FALSE(dialog.GetErrorMessageWidget()->isHidden());
    EXPECT_TRUE(dialog.GetUserTable()->isHidden());
}

TEST_F(AccountAdmins, OkWithNothingChangedSendsNothingAndClosingSavesNothing)
{
    {
        ManageUsersDialog dialog(nullptr, Access());
        // Throws away the requests of the opening listing, so that the empty log after OK speaks
        // for OK alone.
        Requests();
        clickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(Requests().isEmpty());
    }
    ManageUsersDialog dialog(nullptr, Access());
    QTableWidget* table = dialog.GetUserTable()->GetUserTable();
    // Gives closing something to lose: the tick must neither be sent nor bring up a question.
    qobject_cast<QCheckBox*>(table->cellWidget(rowWithText(table, 1, "ida@nimbra.test"), 2))
        ->setChecked(true);
    Requests();
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(m_boxes.Shown().isEmpty());
}

using GroupAdministration = ymrtest::DialogServer;

TEST_F(GroupAdministration, AddedGroupsGoInOnePutWithGroupIdZero)
{
    // Group 7 is Planning, the group the dialog is opened for.
    ManageGroupDialog dialog(nullptr, Access(7));
    EXPECT_EQ(dialog.windowTitle(), "Administer Groups");
    GroupTableWidget* groups = dialog.GetGroupTable();
    QTableWidget* table = groups->GetGroupTable();
    // Opened for Planning: its account is chosen and its row selected.
    ASSERT_EQ(table->selectedItems().size(), 1);
    EXPECT_EQ(table->selectedItems().first()->text(), "Planning");

    // The duplicate rule compares names without regard to case and ignores descriptions. PLANNING
    // is refused for that reason, while a group named like Planning's description, Plans of the
    // town, goes in.
    addGroup(groups, QStringLiteral("Roads"), QStringLiteral("all roads"));
    addGroup(groups, QStringLiteral("PLANNING"), QString());          // a listed name in other letters
    addGroup(groups, QStringLiteral("Plans of the town"), QString()); // only a description: accepted
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Add Record | \"PLANNING\" already exists on this account. You cannot "
                          "add it again."});
    // Unsaved groups get negative ids that count down. Two groups were accepted and hold -1 and
    // -2, so the refused one between them used up no number.
    EXPECT_GE(rowWithText(table, GroupTableWidget::GroupIdColumn, "-1"), 0);
    EXPECT_GE(rowWithText(table, GroupTableWidget::GroupIdColumn, "-2"), 0);

    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    const QStringList sent = Requests(&bodies);
    EXPECT_EQ(sent.count("PUT /api/account/@me/group"), 1) << sent.join(", ").toStdString();
    const QJsonArray added = bodyArray(bodies[sent.indexOf("PUT /api/account/@me/group")]);
    ASSERT_EQ(added.size(), 2);
    // The negative ids stay inside the table: both new groups go out with 0. The default of -1
    // makes a missing field fail too.
    for (const QJsonValue& group : added) {
        EXPECT_EQ(group.toObject().value("GroupId").toInt(-1), 0);
    }
    // Joining the two names checks both of them and their order, the order in which they were
    // added, in one comparison.
    EXPECT_EQ(added[0].toObject().value("GroupName").toString() +
                  added[1].toObject().value("GroupName").toString(),
              "RoadsPlans of the town");
    // Asked of the service directly rather than read from the dialog: the two groups that were
    // there and the two added make 4.
    QList<AccountGroupInfo> listed;
    GroupManager::ListAccountGroups(Access(), listed);
    EXPECT_EQ(listed.size(), 4);
}

TEST_F(GroupAdministration, RowsGuardTheAccountsGroups)
{
    ManageGroupDialog dialog(nullptr, Access());
    GroupTableWidget* groups = dialog.GetGroupTable();
    QTableWidget* table = groups->GetGroupTable();
    const int rows = table->rowCount();
    ASSERT_GE(rows, 2);

    // Every row at once: refused.
    table->selectAll();
    // Called directly and not through deleteRows, which would clear the selection of all rows made
    // just above.
    QMetaObject::invokeMethod(groups, "OnDelete");
    EXPECT_EQ(table->rowCount(), rows);
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Confirm Deleting | You cannot delete the last Account Group record."});

    // A group with members asks first; No keeps it.
    deleteRows(groups, {rowWithText(table, GroupTableWidget::NameColumn, "Planning")});
    EXPECT_EQ(table->rowCount(), rows);
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Confirm Deleting | The group \"Planning\" has users assigned to it. Delete it?"});
    EXPECT_EQ(m_boxes.Boxes().size(), 0);

    // Typing the old description again leaves the record unchanged.
    QTableWidgetItem* description = table->item(rowWithText(table, GroupTableWidget::NameColumn, "Planning"),
                                                GroupTableWidget::DescriptionColumn);
    // Setting the item's text raises the table's change signal, which is how the record behind the
    // row learns of an edit. The edit back to the old text arrives the same way.
    description->setText(QStringLiteral("changed"));
    EXPECT_TRUE(groups->IsModified());
    description->setText(QStringLiteral("Plans of the town"));
    EXPECT_TRUE(groups->IsModified()); // Modified stays Modified
    // The state and the value are kept apart: the record has its old description again but still
    // counts as modified, so it remains among the records to be updated.
    EXPECT_EQ(groups->GetItems<AccountGroupInfo>(TableInfoRecord::Modified).first()->GetGroupDescription(),
              "Plans of the town");

    // A failure that is no duplicate is named as what it is.
    Server().AddFault(QJsonObject{{"Path", "/api/account/@me/user/@me"}, {"Status", 500}, {"Count", 1}});
    // Adding a group looks up the signed-in user, and the fault makes that one lookup fail with
    // 500. Parks is not listed, so a message about a duplicate would be untrue.
    addGroup(groups, QStringLiteral("Parks"), QString());
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("Add Record | ")) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains("already exists")) << shown.first().toStdString();
}

TEST_F(GroupAdministration, AFailedSaveListsAgainAndStaysOpen)
{
    ManageGroupDialog dialog(nullptr, Access());
    addGroup(dialog.GetGroupTable(), QStringLiteral("Harbour"), QString());
    // Naming the method matters: the listing is a POST to the same path and has to keep working,
    // since the dialog lists again after the failed PUT.
    Server().AddFault(QJsonObject{{"Method", "PUT"}, {"Path", "/api/account/@me/group"}, {"Status", 500}});
    Requests();
    dialog.show();
    clickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("Change Groups | ")) << shown.first().toStdString();
    const QStringList sent = Requests();
    // The last request being the listing shows that it came after the refused PUT and that nothing
    // was sent again behind it.
    EXPECT_EQ(sent.last(), "POST /api/account/@me/group") << sent.join(", ").toStdString();
    // The listing replaced the unsaved row: nothing pending any more.
    EXPECT_FALSE(dialog.IsModified());
    EXPECT_LT(rowWithText(dialog.GetGroupTable()->GetGroupTable(), GroupTableWidget::NameColumn, "Harbour"),
              0);
}

TEST_F(GroupAdministration, AFailedListingLeavesNoRowsBehind)
{
    ManageGroupDialog dialog(nullptr, Access());
    // Without rows to begin with, the empty list checked after the refresh would prove nothing.
    ASSERT_FALSE(dialog.GetGroupTable()->GetRecordList().isEmpty());
    // No method is given, unlike the fault for a failed save, so the POST that lists the groups
    // fails as well.
    Server().AddFault(QJsonObject{{"Path", "/api/account/@me/group"}, {"Status", 500}});
    dialog.OnRefresh();
    // The list the rows pointed into was released: no row or record is left pointing into it.
    EXPECT_TRUE(dialog.GetGroupTable()->GetRecordList().isEmpty());
    EXPECT_EQ(dialog.GetGroupTable()->GetGroupTable()->rowCount(), 0);
    // The dialog is never shown in this test, so isVisible() would be false for all its widgets.
    // isHidden() tells whether the widget itself was hidden, which separates the table from the
    // error message.
    EXPECT_TRUE(dialog.GetGroupTable()->isHidden());
    EXPECT_FALSE(dialog.GetErrorMessageWidget()->isHidden());
    EXPECT_TRUE(dialog.GetErrorMessageWidget()
                    ->findChild<QLabel*>(QStringLiteral("errorLabel"))
                    ->text()
                    .startsWith("Unable to administer the account.\n\n"));
}

TEST_F(GroupAdministration, TheNotificationButtonCreatesThenOpensTheGroupPage)
{
    ManageGroupDialog dialog(nullptr, Access());
    QTableWidget* table = dialog.GetGroupTable()->GetGroupTable();
    const int planning = rowWithText(table, GroupTableWidget::NameColumn, "Planning");
    auto* join = qobject_cast<NotificationServiceButton*>(
        table->cellWidget(planning, GroupTableWidget::NotificationColumn));
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->text(), "Join Group Planning");
    // The click creates the notification group and returns when that is done; the new text shows
    // that the button now has an id to open.
    join->click();
    EXPECT_EQ(join->text(), "View Group");
    EXPECT_TRUE(m_boxes.Shown().isEmpty()) << m_boxes.Shown().join("; ").toStdString();
    // Listed afresh, so that the id comes from the service and not from the button's own copy. If
    // group 7 were missing or had no id, the string would stay empty and the assertion below would
    // stop the test.
    QList<AccountGroupInfo> listed;
    GroupManager::ListAccountGroups(Access(), listed);
    QString id;
    for (const AccountGroupInfo& group : listed) {
        if (group.GetGroupId() == 7) {
            id = group.GetFernwaveGroupId();
        }
    }
    ASSERT_FALSE(id.isEmpty());

    // A member opens the page; the address is https with the id as one segment.
    SignInAs("publisher.pia");
    // Taken after the sign-in, so that this button acts for the member and not for the
    // administrator who created the group.
    AccessInfo access = Access();
    AccountGroupInfo group;
    group.SetGroupId(7);
    group.SetGroupName(QStringLiteral("Planning"));
    group.SetFernwaveGroupId(id);
    QWidget elsewhere;
    // The button keeps pointers to access and group: the id changed further down is the one its
    // next click uses. Both are declared before the button and so outlive it.
    NotificationServiceButton view(&elsewhere, &access, &group);
    EXPECT_EQ(view.text(), "View Group");
    view.click();
    EXPECT_EQ(m_opened, QStringList{FernwaveManager::ProductionUrl + "Groups/Profile/" + id});
    EXPECT_TRUE(m_boxes.Shown().isEmpty()) << m_boxes.Shown().join("; ").toStdString();
    // The id is encoded as a single path segment: a/b?c becomes a%2Fb%3Fc. Left as it is, the
    // slash would start another segment and the question mark a query.
    EXPECT_EQ(NotificationServiceButton::GroupPageUrl(QStringLiteral("a/b?c")).toString(QUrl::FullyEncoded),
              FernwaveManager::ProductionUrl + "Groups/Profile/a%2Fb%3Fc");

    // No such notification group and the user declines a new one: the page is still opened.
    m_opened.clear();
    group.SetFernwaveGroupId(QStringLiteral("999999"));
    // The answer has to be queued before the click, as the question is asked and answered while
    // click() runs.
    m_boxes.Answer(QMessageBox::No);
    view.click();
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Open Fernwave Group Failed | Fernwave group was not found.\nWould you "
                          "like to create a new group?"});
    EXPECT_EQ(m_opened, QStringList{FernwaveManager::ProductionUrl + "Groups/Profile/999999"});

    // Without a user nothing is asked and no browser opens.
    m_opened.clear();
    // The group still has the unknown id that led to the question a moment ago, so the same click
    // shows that the missing user is what keeps it quiet.
    m_app.SetInteractive(false);
    view.click();
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(view.text(), "View Group");
}

TEST_F(GroupAdministration, ACreatedNotificationGroupIsKeptOutsideTheGroupsTableToo)
{
    AccessInfo access = Access();
    AccountGroupInfo group;
    group.SetGroupId(8);
    group.SetGroupName(QStringLiteral("Roads"));
    QWidget elsewhere;
    NotificationServiceButton join(&elsewhere, &access, &group);
    join.click();
    // The button writes the new id through the pointer it was given, so the caller's group has it
    // even though no table row stands behind the button.
    EXPECT_FALSE(group.GetFernwaveGroupId().isEmpty());
    EXPECT_EQ(join.text(), "View Group");
}

TEST_F(GroupAdministration, ManagingTheMembersOfANewGroupSavesItFirst)
{
    ManageGroupDialog dialog(nullptr, Access());
    GroupTableWidget* groups = dialog.GetGroupTable();
    addGroup(groups, QStringLiteral("Parks"), QStringLiteral("green"));
    QTableWidget* table = groups->GetGroupTable();
    auto* users = qobject_cast<QPushButton*>(table->cellWidget(
        rowWithText(table, GroupTableWidget::NameColumn, "Parks"), GroupTableWidget::UsersColumn));
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->text(), "Users (0)");

    int memberDialogGroup = 0;
    // Capturing by reference works because the member dialog opens and is answered inside the
    // click below, while these locals are alive. Rejecting it leaves the members untouched.
    whenShown<ManageGroupUserDialog>(groups, [&](ManageGroupUserDialog* members) {
        memberDialogGroup = members->GetAccess().GetGroupId();
        members->reject();
    });
    // One click saves the new group, lists the groups again and opens the member dialog. The
    // listing rebuilds the rows, so the button pointer and earlier row numbers must not be used
    // afterwards.
    users->click();
    EXPECT_TRUE(m_boxes.Shown().isEmpty()) << m_boxes.Shown().join("; ").toStdString(); // new: nothing asked
    // Saved and listed: the row now carries the stored id, and the member dialog opened for it.
    const int row = rowWithText(table, GroupTableWidget::NameColumn, "Parks");
    ASSERT_GE(row, 0);
    // A stored id is positive, while the id of an unsaved row is negative, so the sign tells
    // whether the row was saved.
    const int stored = table->item(row, GroupTableWidget::GroupIdColumn)->text().toInt();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(memberDialogGroup, stored);
    EXPECT_FALSE(dialog.IsModified());
}

using GroupMembers = ymrtest::DialogServer;

TEST_F(GroupMembers, NewMembersAreSentInLowerCaseAndEmptyRowsAreDropped)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    EXPECT_EQ(dialog.windowTitle(), "Assign Users to Groups");
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    QTableWidget* table = members->GetUserTable();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(dialog.GetGroupSelector().GetCurrent()->GetGroupId(), 7);

    // New rows go in at the top, which makes the two added here rows 0 and 1 above the four
    // members listed.
    members->AddNewRecord();
    members->AddNewRecord();
    EXPECT_EQ(table->item(0, GroupUserTableWidget::RoleColumn)->text(), "Publisher");
    // The address is put into lower case before it is compared and shown, so PIA is recognised as
    // the member pia. The refusal leaves row 0 free for the next address.
    members->SetUserEmail(QStringLiteral("PIA@nimbra.test"), 0); // a member already
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Invalid Email Address | \"pia@nimbra.test\" is already assigned to this "
                          "group. You cannot add it again."});
    members->SetUserEmail(QStringLiteral("IDA@Nimbra.Test"), 0);
    EXPECT_EQ(table->item(0, GroupUserTableWidget::EmailColumn)->text(), "ida@nimbra.test");
    members->SetUserEmail(QStringLiteral("ann@nimbra.test"), 1); // an account administrator
    EXPECT_EQ(table->item(1, GroupUserTableWidget::RoleColumn)->text(), "Admin");
    // An account administrator's role is not chosen per group: the cell shows Admin and has no
    // flags at all, so it can be neither selected nor edited.
    EXPECT_EQ(table->item(1, GroupUserTableWidget::RoleColumn)->flags(), Qt::NoItemFlags);
    // Row 1 is left without an address. Validation accepts an empty row, and the save drops it,
    // which is why the PUT below carries one member and not two.
    members->SetUserEmail(QString(), 1);
    EXPECT_TRUE(members->ValidateNewEmails());

    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    const QStringList sent = Requests(&bodies);
    const int put = sent.indexOf("PUT /api/account/@me/group/7/user");
    ASSERT_GE(put, 0) << sent.join(", ").toStdString();
    const QJsonArray added = bodyArray(bodies[put]);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].toObject().value("UserEmail").toString(), "ida@nimbra.test");
    EXPECT_EQ(added[0].toObject().value("GroupUserRole").toString(), "Publisher");
    // OK stored the group as the last used one.
    EXPECT_EQ(m_preferences.GetUserPreference(false).GetLastUsedGroup().GetGroupId(), 7);
}

TEST_F(GroupMembers, OkHandsInTheOpenEmailEditorAndSendsRoleChanges)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    QTableWidget* table = members->GetUserTable();
    const int rob = rowWithText(table, GroupUserTableWidget::EmailColumn, "rob@nimbra.test");
    ASSERT_GE(rob, 0);
    // Two changes to the same row leave one modified record with the last role, so the update sent
    // on OK says Publisher.
    members->SetGroupUserRole(QStringLiteral("Author"), rob);
    members->SetGroupUserRole(QStringLiteral("Publisher"), rob);
    EXPECT_EQ(members->GetItems<GroupUserInfo>(TableInfoRecord::Modified).size(), 1);

    // A new row whose e-mail is still being typed in its editor when OK is pressed.
    members->AddNewRecord();
    QComboBox* editor = nullptr;
    // The open editors are children of the table's viewport. Role boxes can be among them, and
    // being editable is what sets the e-mail box apart.
    for (QComboBox* combo : table->viewport()->findChildren<QComboBox*>()) {
        if (combo->isEditable()) {
            editor = combo;
        }
    }
    ASSERT_NE(editor, nullptr);
    editor->setEditText(QStringLiteral(" Olga@Nimbra.test "));
    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    const QStringList sent = Requests(&bodies);
    const int update = sent.indexOf("POST /api/account/@me/group/7/user");
    const int add = sent.indexOf("PUT /api/account/@me/group/7/user");
    ASSERT_TRUE(update >= 0 && add > update) << sent.join(", ").toStdString();
    EXPECT_EQ(bodyArray(bodies[update]).first().toObject().value("GroupUserRole").toString(), "Publisher");
    EXPECT_EQ(bodyArray(bodies[add]).first().toObject().value("UserEmail").toString(), "olga@nimbra.test");
}

TEST_F(GroupMembers, AMessageOnlyChangeSendsOnlyThePreference)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    PlainTextEditWithSelectBehavior* editor = dialog.GetInvitationMessage()->GetEditor();
    EXPECT_EQ(editor->toPlainText(), ""); // the cached message, empty: not "<none>"
    // The spaces at both ends are there to be removed: the stored preference is compared without
    // them.
    editor->setPlainText(QStringLiteral("  Welcome to Planning.  "));
    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QJsonDocument> bodies;
    const QStringList sent = Requests(&bodies);
    // Exactly one request: with no member changed, neither a member update nor an addition goes
    // out beside the preference.
    ASSERT_EQ(sent.size(), 1) << sent.join(", ").toStdString();
    EXPECT_TRUE(sent.first().endsWith("/api/user/@me/preference")) << sent.first().toStdString();
    EXPECT_EQ(m_preferences.GetUserPreference(false).GetPersonalizedInvitationMessage(),
              "Welcome to Planning.");
}

TEST_F(GroupMembers, InvalidNewAddressesAreRefusedBeforeAnythingIsSent)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    members->AddNewRecord();
    members->SetUserEmail(QStringLiteral("nobody"), 0);
    Requests();
    dialog.show();
    clickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_boxes.Take(), QStringList{"Invalid Email Address | \"nobody\" is not a valid email."});
    const QStringList sent = Requests();
    // Requests that just read are allowed here; what must not appear is a PUT, which would add
    // members.
    EXPECT_FALSE(sent.join(",").contains("PUT")) << sent.join(", ").toStdString();
}

// The e-mail editor of the newest row, as the user types into it.
QComboBox* newEmailEditor(GroupUserTableWidget* members)
{
    QComboBox* editor = nullptr;
    for (QComboBox* combo : members->GetUserTable()->viewport()->findChildren<QComboBox*>()) {
        // Requires the dialog to be shown, as an editor in an unshown dialog is not visible and
        // the result would be null. The last match wins, since children are listed in the order
        // they were created and the newest row's editor comes last.
        if (combo->isEditable() && combo->isVisible()) {
            editor = combo;
        }
    }
    return editor;
}

// "<email> <role>" of the members the service lists for group 7.
QStringList listedMembers(const AccessInfo& access)
{
    // Only the id is set. The list is fetched from the service on each call, so it shows what was
    // really stored and not what the dialog displays.
    AccountGroupInfo group;
    group.SetGroupId(7);
    QList<GroupUserInfo> members;
    GroupUserManager::ListGroupUsers(access, group, members);
    QStringList lines;
    for (const GroupUserInfo& member : members) {
        lines << member.GetUserEmail() + " " + member.GetGroupUserRole();
    }
    return lines;
}

TEST_F(GroupMembers, ARefusedAddressKeepsTheRowsTypedForTheUserToMend)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    dialog.show();
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    QTableWidget* table = members->GetUserTable();
    const int listed = table->rowCount();
    // One address typed and handed in (the user went on to the next row), one still in its editor.
    members->AddNewRecord();
    // Handed in to the record straight away, unlike the address of the next row, which stays in
    // its editor until OK. The refusal has to preserve both kinds.
    members->SetUserEmail(QStringLiteral("tia@nimbra.test"), 0);
    members->AddNewRecord();
    newEmailEditor(members)->setEditText(QStringLiteral("nobody"));
    Requests();
    clickOk(dialog);
    EXPECT_EQ(m_boxes.Take(), QStringList{"Invalid Email Address | \"nobody\" is not a valid email."});
    EXPECT_TRUE(dialog.isVisible());
    // Both typed rows are still there, the valid one and the refused one.
    EXPECT_EQ(table->rowCount(), listed + 2);
    EXPECT_GE(rowWithText(table, GroupUserTableWidget::EmailColumn, "tia@nimbra.test"), 0);
    EXPECT_GE(rowWithText(table, GroupUserTableWidget::EmailColumn, "nobody"), 0);
    // The valid address is not sent on its own: one refused row holds back the whole save.
    EXPECT_FALSE(Requests().join(",").contains("PUT"));

    // The user mends the address in its editor and presses OK again: both are added.
    QComboBox* refused = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(
        rowWithText(table, GroupUserTableWidget::EmailColumn, "nobody"), GroupUserTableWidget::EmailColumn)));
    // The refused row must still have its editor open on the e-mail cell, or the user could not
    // mend the address in place.
    ASSERT_NE(refused, nullptr);
    refused->setEditText(QStringLiteral("una@nimbra.test"));
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << m_boxes.Take().join("\n").toStdString();
    const QStringList now = listedMembers(Access(7));
    EXPECT_TRUE(now.contains("tia@nimbra.test Publisher")) << now.join(", ").toStdString();
    EXPECT_TRUE(now.contains("una@nimbra.test Publisher")) << now.join(", ").toStdString();
}

TEST_F(GroupMembers, MembersTypedAfterARefusedSaveAreSavedByTheNextOk)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    dialog.show();
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    members->AddNewRecord();
    newEmailEditor(members)->setEditText(QStringLiteral("uma@nimbra.test"));
    Server().AddFault({{"Method", "PUT"}, {"Path", "/api/account/@me/group/7/user"}, {"Status", 500}});
    clickOk(dialog);
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Change Group User | ")) << shown[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    // Without this the second OK would meet the same 500 and the test could not tell a stuck
    // dialog from a failing service.
    Server().ClearFaults();

    // Listed again; the user types the member once more, and OK saves it.
    members->AddNewRecord();
    newEmailEditor(members)->setEditText(QStringLiteral("uma@nimbra.test"));
    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Requests().contains("PUT /api/account/@me/group/7/user"));
    EXPECT_TRUE(listedMembers(Access(7)).contains("uma@nimbra.test Publisher"));
}

TEST_F(GroupMembers, AnAdministratorsAddressReplacedShowsTheRoleThatIsSaved)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    GroupUserTableWidget* members = dialog.GetGroupUserTable();
    QTableWidget* table = members->GetUserTable();
    members->AddNewRecord();
    members->SetUserEmail(QStringLiteral("ann@nimbra.test"), 0); // an account administrator
    EXPECT_EQ(table->item(0, GroupUserTableWidget::RoleColumn)->text(), "Admin");
    // Replacing the administrator's address has to undo what that address did to the role cell:
    // the text returns to the default Publisher, the cell is editable again and its role box is
    // back. Otherwise the row would show one role and save another.
    members->SetUserEmail(QStringLiteral("vic@nimbra.test"), 0);
    EXPECT_EQ(table->item(0, GroupUserTableWidget::RoleColumn)->text(), "Publisher");
    EXPECT_TRUE(table->item(0, GroupUserTableWidget::RoleColumn)->flags() & Qt::ItemIsEditable);
    auto* role = qobject_cast<QComboBox*>(
        table->indexWidget(table->model()->index(0, GroupUserTableWidget::RoleColumn)));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->currentText(), "Publisher");
    // A choice in the role box reaches the item at once, with no further step, and the save reads
    // it from there.
    role->setCurrentText("Reader");
    EXPECT_EQ(table->item(0, GroupUserTableWidget::RoleColumn)->text(), "Reader");
    Requests();
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QStringList now = listedMembers(Access(7));
    EXPECT_TRUE(now.contains("vic@nimbra.test Reader")) << now.join(", ").toStdString();
}

TEST_F(GroupMembers, AMessageTheServiceRefusesIsAFailedSave)
{
    ManageGroupUserDialog dialog(nullptr, Access(7));
    dialog.show();
    dialog.GetInvitationMessage()->GetEditor()->setPlainText(QStringLiteral("Welcome aboard."));
    // Just the preference request fails. No member was changed, so the message alone has to make
    // the save count as failed and keep the dialog open.
    Server().AddFault({{"Method", "PUT"}, {"Path", "/api/user/@me/preference"}, {"Status", 500}});
    clickOk(dialog);
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Change Group User | ")) << shown[0].toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_preferences.IsUserPreferenceModified()) << "the message waits to be sent";
}

TEST(PersonalInvitationMessage, EditsTheCachedMessage)
{
    // Runs without the DialogServer fixture and sets up by hand what the widget needs: settings
    // with a default message, the application object that holds them and the preference manager.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("DefaultInvitationMessage"), QStringLiteral("  Join us.  "));
    KvoApplication app;
    app.SetSettings(&settings);
    UserPreferenceManager preferences;
    DialogHooks::SetUserPreferenceManager(&preferences);

    QWidget dialog;
    PersonalInvitationMessage message(&dialog);
    PlainTextEditWithSelectBehavior* editor = message.GetEditor();
    EXPECT_EQ(editor->toPlainText(), "<none>");
    EXPECT_EQ(editor->textCursor().selectedText(), "<none>"); // typing replaces it
    EXPECT_EQ(editor->GetMaximumLength(), 4000);

    message.LoadMessage();
    EXPECT_EQ(editor->toPlainText(), "");
    EXPECT_FALSE(message.IsModified());

    // The default text comes from the settings and is trimmed on the way in. Unlike loading, it
    // counts as a change the user made.
    message.GetDefaultButton()->click();
    EXPECT_EQ(editor->toPlainText(), "Join us.");
    EXPECT_TRUE(message.IsModified());

    editor->setPlainText(QStringLiteral("  See you there.  "));
    // Saving stores a trimmed copy in the cached preference and marks that as modified, while the
    // editor keeps the text just as it was typed.
    message.SaveMessage();
    EXPECT_EQ(preferences.GetUserPreference(false).GetPersonalizedInvitationMessage(), "See you there.");
    EXPECT_EQ(editor->toPlainText(), "  See you there.  ");
    EXPECT_TRUE(preferences.IsUserPreferenceModified());
    // The hooks were given a pointer to the local preference manager, so it has to be withdrawn
    // before that object goes out of scope, or later tests could reach a destroyed one.
    DialogHooks::Reset();
}

} // namespace
