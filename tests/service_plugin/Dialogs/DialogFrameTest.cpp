// The dialog frame, offscreen: OK / refresh / close rules of the common base, the error line's
// texts, the stored groups of the preference, the account selector, the group chooser against
// nimbra-local, and the two small input dialogs.

#include "DialogServer.h"

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Dialogs/AddGroupDialog.h"
#include "service_plugin/Dialogs/AddUserDialog.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"
#include "service_plugin/Dialogs/ServiceManagementDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using ymrtest::AnsweredBoxes;

// Counts what the frame asks of a dialog.
class CountingDialog : public kvo::CommonBehaviourDialog
{
public:
    // The button box is created as a child of the dialog, so Qt deletes it with the dialog and the
    // raw pointer stays valid for the dialog's whole life.
    CountingDialog() : CommonBehaviourDialog(nullptr), buttons(new QDialogButtonBox(this))
    {
        buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // The box is also wired to accept() and reject() in the ordinary way, yet a save that
        // fails must keep the dialog open. The cases below check that this holds with both
        // connections in place.
        ConnectOkButton(buttons);
        setWindowTitle(QStringLiteral("Counting"));
    }
    // Hands back whatever saveResult the test set. Of the values tried below, 1 lets OK close the
    // dialog, while 0 and 6 keep it open.
    int SaveItems() override
    {
        ++saves;
        return saveResult;
    }
    void ListItems() override { ++lists; }
    bool IsModified() override { return modified; }
    // Clicks the real button instead of calling accept(), so the test runs through the signal
    // connections made in the constructor.
    void Ok() { buttons->button(QDialogButtonBox::Ok)->click(); }

    QDialogButtonBox* buttons;
    int saveResult = 1;
    bool modified = false;
    int saves = 0;
    int lists = 0;
};

// Success is the value 1, not just any nonzero number: 6 and 0 both count as failures. A failed
// save leaves the dialog open and lists its items once more, whereas a successful one closes it
// without listing.
TEST(CommonBehaviourDialog, OkClosesOnlyWhenSavingSucceeded)
{
    struct Case
    {
        const char* name;
        int saveResult;
        int result;
        int lists;
    };
    const Case cases[] = {
        {"saved", 1, QDialog::Accepted, 0},
        {"failure shown by the account dialogs", 6, QDialog::Rejected, 1},
        {"failure shown by the group detail dialog", 0, QDialog::Rejected, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingDialog dialog;
        dialog.saveResult = c.saveResult;
        // Accepted can then come only from the click on OK, not from an earlier state of the
        // dialog.
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        dialog.Ok();
        EXPECT_EQ(dialog.saves, 1);
        EXPECT_EQ(dialog.result(), c.result);
        // The dialog was shown before the click, so being invisible now means that OK closed it.
        EXPECT_EQ(dialog.isVisible(), c.result != QDialog::Accepted);
        EXPECT_EQ(dialog.lists, c.lists);
    }
}

// Walks through an unmodified refresh, a modified one answered No, a modified one answered Yes,
// and a close. The list count rises by one at each refresh whatever the answer; the save count
// rises at the Yes alone.
TEST(CommonBehaviourDialog, RefreshOffersToSaveAndClosingSavesNothing)
{
    AnsweredBoxes boxes;
    CountingDialog dialog;
    dialog.OnRefresh();
    EXPECT_TRUE(boxes.Shown().isEmpty());
    EXPECT_EQ(dialog.lists, 1);

    dialog.modified = true;
    // The answer has to be queued before OnRefresh, because the question is put and answered while
    // that call runs.
    boxes.Answer(QMessageBox::No);
    dialog.OnRefresh();
    EXPECT_EQ(boxes.Take(), QStringList{"Counting | Save changes before refreshing?"});
    EXPECT_EQ(dialog.saves, 0);
    EXPECT_EQ(dialog.lists, 2);

    boxes.Answer(QMessageBox::Yes);
    dialog.OnRefresh();
    EXPECT_EQ(dialog.saves, 1);
    EXPECT_EQ(dialog.lists, 3);

    // The modified flag is still true here, so closing happens with unsaved changes and must
    // neither save nor ask.
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.saves, 1);
    // Take() above removed the first question from the record, so the one left is the question
    // answered Yes. A question asked on closing would make this 2.
    EXPECT_EQ(boxes.Shown().size(), 1);
}

TEST(CommonBehaviourDialog, ErrorLineNamesTheFailure)
{
    CountingDialog dialog;
    kvo::ErrorMessageWidget* line = dialog.GetErrorMessageWidget();
    ASSERT_NE(line, nullptr);
    // The dialog is never shown in this test, so isVisible() would be false in any case;
    // isHidden() tells whether the line itself was hidden.
    EXPECT_TRUE(line->isHidden());
    auto* label = line->findChild<QLabel*>(QStringLiteral("errorLabel"));

    // The error code picks the text. For missing permission the exception's own message, "No
    // accounts found.", is left out, while the listing error below appends its message after a
    // blank line.
    dialog.DisplayError(kvo::ServiceException(kvo::logsrc::ManageGroupDialog, 1, kvo::SEC_NO_PERMISSION,
                                              L"No accounts found."));
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(label->text(),
              "Unable to administer the account. You are not an administrator of the account.");
    dialog.DisplayError(
        kvo::ServiceException(kvo::logsrc::ManageGroupDialog, 1, kvo::SEC_LIST_GROUPS, L"<b>refused</b>"));
    EXPECT_EQ(label->text(), "Unable to administer the account.\n\n<b>refused</b>");
    // Plain text keeps markup in a message from being rendered, so the tags of "<b>refused</b>"
    // appear as typed.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// The two setters are static and reach the preferences through DialogHooks, which is why a manager
// has to be set there first. No service runs in this test, so what it checks is the cached
// preference and the refresh flags.
TEST(CommonBehaviourDialog, StoredGroupsChangeOnlyTheCachedPreference)
{
    kvo::UserPreferenceManager preferences;
    kvo::DialogHooks::SetUserPreferenceManager(&preferences);
    // Taken and dropped, so that flags left behind by an earlier test cannot mix with the value
    // compared below.
    kvo::DialogHooks::TakeStartPageRefresh();
    kvo::AccessInfo group(QStringLiteral("Test Town"), QStringLiteral("127.0.0.1:1"),
                          QStringLiteral("0123456789abcdef0123456789abcdef"));
    group.SetGroupId(7);
    group.SetGroupName(QStringLiteral("Planning"));

    kvo::CommonBehaviourDialog::SetLastUsedGroup(group);
    EXPECT_TRUE(preferences.IsUserPreferenceModified());
    EXPECT_EQ(preferences.GetUserPreference(false).GetLastUsedGroup(), group);
    EXPECT_EQ(kvo::DialogHooks::TakeStartPageRefresh(), int(kvo::DialogHooks::PreferredGroupChanged));

    preferences.SaveUserPreference(false); // no service: fails, logged, stays modified
    // A second manager starts with an unmodified cache, which the first can no longer offer after
    // its failed save.
    kvo::UserPreferenceManager fresh;
    kvo::DialogHooks::SetUserPreferenceManager(&fresh);
    kvo::CommonBehaviourDialog::SetDefaultGroup(kvo::AccessInfo());
    EXPECT_FALSE(fresh.IsUserPreferenceModified()); // the same group as cached: not modified
    // The start page is told to refresh even though the cached preference did not change, so this
    // flag does not prove a modification.
    EXPECT_EQ(kvo::DialogHooks::TakeStartPageRefresh(), int(kvo::DialogHooks::PreferredGroupChanged));
    kvo::CommonBehaviourDialog::SetDefaultGroup(group);
    EXPECT_TRUE(fresh.IsUserPreferenceModified());
    EXPECT_EQ(fresh.GetUserPreference(false).GetDefaultGroup(), group);
    // The hooks hold pointers to the two local managers, so they are reset before those go out of
    // scope.
    kvo::DialogHooks::Reset();
}

// A management dialog whose table widget is an empty stand-in.
class Rows : public kvo::ServiceTableWidget
{
public:
    explicit Rows(QWidget* parent) : ServiceTableWidget(parent, kvo::AccessInfo(), 1) {}
    void SelectFirstRow() override {}
    void SetUpTable() override {}
    void AddNewRecord() override {}
    void ClearRecords() override {}
    void AddRecord(kvo::ResourceInfo*, kvo::TableInfoRecord::RecordState) override {}
    void DeleteRecord(const RecordEntry&) override {}
    QList<RecordEntry> GetRecords(const QList<int>&) override { return {}; }
    void OnSelectionChanged() override {}
};

class AccountsDialog : public kvo::ServiceManagementDialog
{
public:
    // Setting up the selector already lists the first account, so the table widget must be set
    // before it. The virtual calls made meanwhile reach this class's overrides, because they start
    // from its own constructor body, when selector and listed are already constructed.
    AccountsDialog() : ServiceManagementDialog(nullptr, kvo::AccessInfo()), selector(new QComboBox(this))
    {
        rows = new Rows(this);
        SetTableWidget(rows);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(selector);
        layout->addWidget(GetErrorMessageWidget());
        layout->addWidget(rows);
        SetUpServiceSelector(selector);
    }
    kvo::AccessInfo GetServiceAccessInfo(int index) override
    {
        // With no entry selected the index is -1; itemData() then returns an invalid QVariant, and
        // value() turns that into a default-constructed AccessInfo.
        return selector->itemData(index).value<kvo::AccessInfo>();
    }
    void SetTabOrder() override {}
    // Records the account current at the time of each listing, so listed shows both how often and
    // for which account the dialog asked.
    void ListItems() override { listed << GetAccess().GetAccountName(); }

    QComboBox* selector;
    Rows* rows;
    QStringList listed;
};

using ManagementFrame = ymrtest::DialogServer;

TEST_F(ManagementFrame, TheSelectorListsAdministeredAccountsByName)
{
    AccountsDialog dialog;
    ASSERT_EQ(dialog.selector->count(), 2);
    EXPECT_EQ(dialog.selector->itemText(0), "Full Town");
    EXPECT_EQ(dialog.selector->itemText(1), "Test Town");
    // Constructing the dialog selected the first entry and listed it once, with no action by the
    // user.
    EXPECT_EQ(dialog.listed, QStringList{"Full Town"});
    // Rows was built with an empty access, so this id can only have come from the selection.
    EXPECT_EQ(dialog.rows->GetAccessInfo().GetAccountId(), ymrtest::AdministrationServer::FullAccountId());

    dialog.selector->setCurrentIndex(1);
    EXPECT_EQ(dialog.listed, (QStringList{"Full Town", "Test Town"}));
    EXPECT_EQ(dialog.GetAccess().GetServiceHost(), Server().Host());
}

TEST_F(ManagementFrame, WithoutAnAdministeredAccountTheErrorLineShows)
{
    // Signing in comes before the dialog is built, since the constructor already asks for the
    // accounts.
    SignInAs("reader.rob");
    AccountsDialog dialog;
    EXPECT_EQ(dialog.selector->count(), 0);
    EXPECT_EQ(dialog.selector->currentIndex(), -1);
    EXPECT_TRUE(dialog.rows->isHidden());
    EXPECT_FALSE(dialog.GetErrorMessageWidget()->isHidden());
    EXPECT_EQ(dialog.listed, QStringList{QString()}); // listed once with the empty access
}

// The account name is the same for each group made here, so the chooser's order in the test
// depends on the group names alone.
kvo::AccountGroupInfo namedGroup(int id, const QString& name)
{
    kvo::AccountGroupInfo group;
    group.SetGroupId(id);
    group.SetGroupName(name);
    group.SetAccountName(QStringLiteral("Test Town"));
    return group;
}

QStringList entries(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

using GroupChooser = ymrtest::DialogServer;

TEST_F(GroupChooser, ListsTheUsersGroupsLastUsedFirstThenByName)
{
    kvo::GroupComboboxMediator mediator;
    // Without a combo box the call fails before sending anything, and the mediator stays empty: no
    // current group, and none to select by id.
    EXPECT_FALSE(mediator.SetUpComboBox(nullptr, QStringLiteral("admin.ann"), QString(), false));
    EXPECT_TRUE(Server().RequestLog().isEmpty());
    EXPECT_EQ(mediator.GetCurrent(), nullptr);
    EXPECT_EQ(mediator.SetCurrent(7), nullptr);

    QComboBox box;
    ASSERT_TRUE(mediator.SetUpComboBox(&box, QStringLiteral("admin.ann"), QStringLiteral("Admin"), false));
    EXPECT_EQ(entries(box), (QStringList{"Archive@Full Town", "Planning@Test Town",
                                         QString::fromUtf8("Straßen & Plätze 100%@Test Town")}));

    // The groups go in unsorted. The last used entry comes first and carries no "@account"; the
    // others sort without regard to case, giving Alpha, beta, Zulu, where a case-sensitive order
    // would put Zulu before beta.
    mediator.SetModelGroups({namedGroup(3, QStringLiteral("beta")), namedGroup(4, QStringLiteral("Alpha")),
                             namedGroup(5, kvo::GroupComboboxMediator::sm_comboBoxLastUsed),
                             namedGroup(4, QStringLiteral("Zulu"))});
    EXPECT_EQ(entries(box),
              (QStringList{"Last Used", "Alpha@Test Town", "beta@Test Town", "Zulu@Test Town"}));

    // Index 2 is beta in the sorted box, although beta was handed over first, so GetCurrent() has
    // to follow the box's order.
    box.setCurrentIndex(2);
    ASSERT_NE(mediator.GetCurrent(), nullptr);
    EXPECT_EQ(mediator.GetCurrent()->GetGroupName(), "beta");
    // Ids that no group has return null and leave the selection where it was, at index 2.
    EXPECT_EQ(mediator.SetCurrent(0), nullptr);
    EXPECT_EQ(mediator.SetCurrent(-2), nullptr);
    EXPECT_EQ(mediator.SetCurrent(99), nullptr);
    EXPECT_EQ(box.currentIndex(), 2);
    const kvo::AccountGroupInfo* alpha = mediator.SetCurrent(4); // the first with the id
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetGroupName(), "Alpha");
    EXPECT_EQ(box.currentText(), "Alpha@Test Town");
    EXPECT_EQ(mediator.GetCurrent(), alpha);

    // A second chooser under the same key refills the shared list behind the first.
    QComboBox second;
    kvo::GroupComboboxMediator other;
    ASSERT_TRUE(other.SetUpComboBox(&second, QStringLiteral("admin.ann"), QStringLiteral("Admin"), false));
    // The first box drops from the four groups set above to the three from the server, although
    // only the second chooser was set up again.
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(&other.GetGroupList(), &mediator.GetGroupList());
}

TEST_F(GroupChooser, AFailedListingLeavesTheChooserAlone)
{
    // The fault must be in place before SetUpComboBox, which sends the listing request at once.
    Server().AddFault(QJsonObject{{"Path", "/api/account/*"}, {"Status", 500}});
    QComboBox box;
    kvo::GroupComboboxMediator mediator;
    EXPECT_FALSE(mediator.SetUpComboBox(&box, QStringLiteral("admin.ann"), QString(), false));
    // The mediator does not keep the box after a failure, so a caller cannot take it as set up.
    EXPECT_EQ(mediator.GetComboBox(), nullptr);
    EXPECT_EQ(box.count(), 0);
}

TEST(AddGroupDialog, NeedsANameAndTrimsWhatItKeeps)
{
    AnsweredBoxes boxes;
    kvo::AddGroupDialog dialog(nullptr, QString(), QString());
    EXPECT_EQ(dialog.windowTitle(), "Add Group");
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("groupName"));
    auto* description = dialog.findChild<QPlainTextEdit*>(QStringLiteral("groupDescription"));
    ASSERT_TRUE(name && description);
    EXPECT_EQ(name->maxLength(), 256);

    // Blanks alone count as no name, since the name is trimmed before it is checked.
    name->setText(QStringLiteral("   "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Take() also empties the record, so the last check of this test covers the second accept()
    // alone.
    EXPECT_EQ(boxes.Take(), QStringList{"Add Group | Please enter a valid group name."});

    name->setText(QStringLiteral("  Roads  "));
    description->setPlainText(QStringLiteral("\n all roads \n"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetName(), "Roads");
    EXPECT_EQ(dialog.GetDescription(), "all roads");
    EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST(AddUserDialog, SplitsAtCommasAndSemicolonsAndWarnsPerInvalidAddress)
{
    struct Case
    {
        const char* name;
        const char* input;
        QStringList emails;
        QStringList warnings;
    };
    const Case cases[] = {
        {"three addresses, an empty part skipped",
         "a@x.test;b@x.test,,c@x.test",
         {"a@x.test", "b@x.test", "c@x.test"},
         {}},
        {"an invalid word quoted with its blank",
         "a@x.test, word",
         {"a@x.test", " word"},
         {"Add Users | User email \" word\" is invalid."}},
        {"each invalid address warns",
         "one;two",
         {"one", "two"},
         {"Add Users | User email \"one\" is invalid.", "Add Users | User email \"two\" is invalid."}},
        {"empty input", "   ", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New boxes for each case keep the warnings of one from counting in the next.
        AnsweredBoxes boxes;
        kvo::AddUserDialog dialog(nullptr);
        dialog.findChild<QLineEdit*>(QStringLiteral("usersInput"))->setText(QString::fromUtf8(c.input));
        dialog.accept();
        EXPECT_EQ(dialog.GetEmails(), c.emails);
        EXPECT_EQ(boxes.Shown(), c.warnings);
        EXPECT_EQ(dialog.result(), c.warnings.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace
