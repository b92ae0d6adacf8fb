// The collaborate tab's ten commands: which are enabled for each sign-in and model state (real
// sign-ins, real model repositories), when the rules run, and which of the plug-in's own dialogs
// each administration command opens for the preference's group.

#include "service_plugin/Core/LoadedService.h"

#include "support/DialogAnswerer.h"
#include "support/ModelCopy.h"

#include "service_plugin/Dialogs/GroupDetailDialog.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

using ymrtest::LoadedService;

// Drives the host's real window and reads back which commands the plug-in's rules leave enabled,
// or which dialog a triggered command opens. A case signs in or out first, then Open puts a model
// in the wanted state before the host, and Enabled emits the tab update and collects the result.
// Application, document and model copy refer to each other by plain pointers, so they are
// connected and released in a fixed order.
class RibbonCommands : public LoadedService
{
protected:
    // Local is a repository without a remote, Online the same kind of repository with an "origin"
    // remote. The values show up as 0, 1 and 2 in the failure trace.
    enum class Model
    {
        None,
        Local,
        Online
    };

    void Open(Model state)
    {
        // Release order matters: the application holds a plain pointer to the document, and the
        // document's city model points into the copy's database.
        m_app->SetActiveDocument(nullptr);
        m_document.reset();
        m_copy.reset();
        if (state == Model::None) {
            return;
        }
        const QString folder = m_dir.filePath(state == Model::Local ? "local" : "online");
        ASSERT_TRUE(QDir().mkpath(folder));
        m_copy = std::make_unique<ymrtest::ModelCopy>(folder);
        // The folders outlive a case, so a later one finds the earlier model: the signed-out Local
        // case creates it, and rob.reader's Local case opens it again.
        ASSERT_TRUE(QFileInfo::exists(kvo::toQ(m_copy->path)) ? m_copy->Open() : m_copy->Create());
        // A reopened online model still has the origin of its earlier case, which has to go before
        // AddRemote. A new model has none, so the result isn't checked.
        m_copy->Repo().RemoveRemote(L"origin");
        if (state == Model::Online) {
            const QString origin = QStringLiteral("https://%1/git/a/%2/7/12").arg(Server().Host(), kAccount);
            ASSERT_EQ(m_copy->Repo().AddRemote(kvo::fromQ(origin).c_str(), L"origin"), 0);
        }
        m_document = std::make_unique<kvo::KvoDocument>("Town", kvo::toQ(m_copy->path));
        // The database is a member of m_copy, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object it doesn't own.
        m_document->SetCityModel(std::make_unique<kvo::ModelCity>(
            std::shared_ptr<kvo::Database>(&m_copy->db, [](kvo::Database*) {})));
        m_app->SetActiveDocument(m_document.get());
    }
    // The enabled commands after the host updated the collaborate tab.
    QStringList Enabled()
    {
        // The actions are read straight after the signal, so the rules must have run by the time
        // emit returns.
        emit m_window->UpdateTab("ID_Tab_Collaborate");
        return EnabledCommands();
    }
    void TearDown() override
    {
        // m_document is destroyed before the base class's m_app, which would otherwise be left
        // pointing to a dead document.
        m_app->SetActiveDocument(nullptr);
        LoadedService::TearDown();
    }

    // Declared before m_document so that it is destroyed after it.
    std::unique_ptr<ymrtest::ModelCopy> m_copy;
    std::unique_ptr<kvo::KvoDocument> m_document;
};

TEST_F(RibbonCommands, EnableRulesFollowSignInAndTheOpenModel)
{
    // Compared as exact text, so the names must keep the order of EnabledCommands.
    const QString account = "LogOut ManageAccounts ManageGroups ManageUsers GroupUsers Models";
    // Reader and Publisher expect the same commands for the same model state: the group role makes
    // no difference here.
    const struct
    {
        const char* login; // empty: signed out
        Model model;
        QString enabled;
    } cases[] = {
        {"", Model::None, "LogIn"},
        {"", Model::Local, "LogIn"},
        {"", Model::Online, "LogIn"},
        {"olga.outside", Model::None, account},
        {"olga.outside", Model::Online,
         "LogOut Sync ResetPublishStatus ManageAccounts ManageGroups ManageUsers "
         "GroupUsers Models"},
        {"rob.reader", Model::Local,
         "LogOut Publish ManageAccounts ManageGroups ManageUsers GroupUsers Models"},
        {"rob.reader", Model::Online,
         "LogOut Sync ResetPublishStatus ManageAccounts ManageGroups ManageUsers "
         "GroupUsers Models"},
        {"ada.planner", Model::None, account},
        {"ada.planner", Model::Local,
         "LogOut Publish ManageAccounts ManageGroups ManageUsers GroupUsers Models"},
        {"ada.planner", Model::Online,
         "LogOut Sync ResetPublishStatus ManageAccounts ManageGroups ManageUsers "
         "GroupUsers Models"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " model " + std::to_string(static_cast<int>(c.model)));
        if (*c.login) {
            SignIn(c.login);
        } else {
            Service().GetLoginManager().OnLogout();
        }
        Open(c.model);
        EXPECT_EQ(Enabled().join(' '), c.enabled);
        if (*c.login) {
            // The ampersand marks the menu mnemonic; for rob.reader the text is "&Logout
            // rob.reader".
            EXPECT_EQ(m_window->FindCommand("ID_Collaborate_LogOut")->text(),
                      QStringLiteral("&Logout ") + c.login);
        }
    }

    // An expired session: only the sign-in is offered again, whatever is open.
    Service().GetLoginManager().OnLoginExpired();
    // The last case's online model is still the active document here.
    EXPECT_EQ(Enabled().join(' '), "LogIn");
}

TEST_F(RibbonCommands, RulesRunWhenTheCollaborateTabUpdatesOnly)
{
    SignIn("ada.planner");
    QAction* login = m_window->FindCommand("ID_Collaborate_LogIn");
    QAction* groups = m_window->FindCommand("ID_Collaborate_ManageAccounts");
    // Both are set to the opposite of what the rules give a signed-in user, so a run of the rules
    // shows: the Present tab must leave them, the Collaborate tab must flip both.
    login->setEnabled(true);
    groups->setEnabled(false);
    emit m_window->UpdateTab("ID_Tab_Present");
    EXPECT_TRUE(login->isEnabled());
    EXPECT_FALSE(groups->isEnabled());
    emit m_window->UpdateTab("ID_Tab_Collaborate");
    EXPECT_FALSE(login->isEnabled());
    EXPECT_TRUE(groups->isEnabled());
}

TEST_F(RibbonCommands, EachAdministrationCommandOpensItsDialogForThePreferencesGroup)
{
    SignIn("ada.planner");
    PickGroup(7);
    m_app->SetInteractive(true);
    // The plug-in's own dialogs, read as a user reads them and closed again.
    ymrtest::DialogAnswerer answers;
    QStringList shown;
    // Handles both kinds of dialog: a button box with Cancel is clicked there, otherwise the
    // "Close" button is pressed.
    const auto close = [](QDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        if (buttons && buttons->button(QDialogButtonBox::Cancel)) {
            buttons->button(QDialogButtonBox::Cancel)->click();
        } else {
            ymrtest::DialogAnswerer::Press(dialog, "Close");
        }
    };
    answers.On("GroupDetailDialog", [&](QDialog& dialog) {
        auto& details = static_cast<kvo::GroupDetailDialog&>(dialog);
        shown << QStringLiteral("group details at %1")
                     .arg(details.GetGroupId(details.GetGroupTable()->currentIndex()));
        close(dialog);
    });
    for (const char* name : {"ManageGroupDialog", "ManageUsersDialog"}) {
        // The name is captured by value because the handler runs after this loop has ended.
        answers.On(name, [&, name](QDialog& dialog) {
            shown << QStringLiteral("%1 for %2")
                         .arg(name, dialog.findChild<QComboBox*>("serviceList")->currentText());
            close(dialog);
        });
    }
    answers.On("ManageGroupUserDialog", [&](QDialog& dialog) {
        shown << "group users of " + dialog.findChild<QComboBox*>("groupComboBox")->currentText();
        close(dialog);
    });
    answers.On("ManageModelsDialog", [&](QDialog& dialog) {
        shown << "models of " + dialog.findChild<QComboBox*>("comboBoxGroup")->currentText();
        // Closing waits for the list, as the dialog does.
        QSignalSpy listed(dialog.findChild<QTreeWidget*>("modelTree")->model(),
                          &QAbstractItemModel::rowsInserted);
        // Each wait runs the event loop and ends early when rows arrive, so the dialog's own state
        // is checked again each time. The limit is 200 waits of 100 ms, about 20 seconds.
        for (int i = 0; i < 200 && !dialog.isEnabled(); ++i) {
            listed.wait(100);
        }
        close(dialog);
    });
    const struct
    {
        const char* command;
        QString dialog;
    } cases[] = {
        {"ID_Collaborate_ManageAccounts", "group details at 7"},
        {"ID_Collaborate_ManageGroups", "ManageGroupDialog for Test Town"},
        {"ID_Collaborate_GroupUsers", "group users of Planning@Test Town"},
        {"ID_Collaborate_ManageUsers", "ManageUsersDialog for Test Town"},
        {"ID_Collaborate_Models", "models of Planning@Test Town"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        shown.clear();
        m_window->FindCommand(c.command)->trigger();
        // A list of exactly one entry, so a command that opens no dialog, or its dialog twice,
        // fails too.
        EXPECT_EQ(shown, QStringList(c.dialog));
        EXPECT_EQ(answers.TakeFailures(), QStringList());
    }
    m_app->SetInteractive(false);
}

} // namespace
