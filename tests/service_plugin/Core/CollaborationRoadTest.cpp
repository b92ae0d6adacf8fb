// The collaboration road as a user clicks it, in a host with the plug-in loaded: each of the ten
// ribbon commands and each start-page link opens its real dialog through the plug-in's own dialog
// factory (no hook replaced), and the test answers it as a user would: it reads what the dialog
// shows, types, ticks and presses its buttons. The commands' enable states are read after every
// step of a publish and a synchronise, without the host switching tabs.

#include "service_plugin/Core/LoadedService.h"

#include "support/CopyDocument.h"
#include "support/DialogAnswerer.h"
#include "support/ModelCopy.h"

#include "service_plugin/Core/DialogScreenshot.h"
#include "service_plugin/Dialogs/GroupDetailDialog.h"
#include "service_plugin/Dialogs/GroupDetailModel.h"
#include "service_plugin/Dialogs/ManageModelsDialog.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "WebServicesKit/LoginDialog.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/ClippedTexts.h"
#include "YMR_Framework/HostStyle.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/SaveAsCityDialog.h"
#include "YMR_Git/GitProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

namespace {

using ymrtest::DialogAnswerer;
using ymrtest::LoadedService;

const char* const kLoginDialog = "LoginDialog";

const QString kSignedIn = "LogOut ManageAccounts ManageGroups ManageUsers GroupUsers Models";
const QString kUnpublished = "LogOut Publish ManageAccounts ManageGroups ManageUsers GroupUsers Models";
const QString kPublished =
    "LogOut Sync ResetPublishStatus ManageAccounts ManageGroups ManageUsers GroupUsers Models";

// Every row of an item view, its cells joined by " | ".
QStringList rows(const QAbstractItemView* view)
{
    QStringList lines;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            cells << model->index(row, column).data().toString();
        }
        lines << cells.join(" | ");
    }
    return lines;
}

// The line of the lines that contains text, empty when none does.
QString lineWith(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines) {
        if (line.contains(text)) {
            return line;
        }
    }
    return QString();
}

// The rows of the synchronise dialog as a user reads them: proposal | online | local | box.
QStringList syncRows(QDialog& dialog)
{
    auto* table = dialog.findChild<QTableWidget*>("tableWidgetSyncManagement");
    QStringList lines;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 3));
        lines << table->item(row, 0)->text() + " | " + table->item(row, 1)->text() + " | " +
                     table->item(row, 2)->text() + " | " +
                     (box ? (box->isChecked() ? "ticked" : "box") : "-");
    }
    return lines;
}

void press(QDialog& dialog, const QString& text)
{
    EXPECT_TRUE(DialogAnswerer::Press(dialog, text))
        << DialogAnswerer::Key(dialog).toStdString() << " has no button " << text.toStdString();
}

// Runs the event loop until done says so (at most 20 s).
template <typename Done> bool waitUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class CollaborationRoad : public LoadedService
{
protected:
    void SetUp() override
    {
        LoadedService::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A user is there: the commands show their dialogs and message boxes.
        m_app->SetInteractive(true);
        // The plug-in gives git the askpass program beside the host's program, which is this test's
        // here: it lies beside the libraries.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        m_settings->setValue("DefaultModelFolder", m_dir.filePath("downloads"));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("downloads")));
        m_answers.On("QMessageBox", [this](QDialog& box) {
            m_boxes << box.windowTitle() + " | " + box.property("text").toString();
            press(box, "OK");
        });
    }
    void TearDown() override
    {
        m_app->SetActiveDocument(nullptr);
        m_app->SetInteractive(false);
        m_document.reset();
        m_copy.reset();
        LoadedService::TearDown();
    }

    // The enabled commands as the ribbon shows them now: nobody asked the host to update them.
    QStringList Enabled() const { return EnabledCommands(); }
    QString EnabledText() const { return Enabled().join(' '); }

    // Presses the ribbon button of the command; its dialogs go to the answers.
    void Run(const QString& id)
    {
        QAction* action = m_window->FindCommand(id);
        ASSERT_NE(action, nullptr) << id.toStdString();
        ASSERT_TRUE(action->isEnabled()) << id.toStdString() << " is disabled";
        action->trigger();
        const QStringList failures = m_answers.TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }

    // The user's model (m_name, each test its own: the service lives as long as the suite) with
    // the proposal Harbour, open as the host opens a model (which updates the commands).
    void OpenModel()
    {
        const QString folder = m_dir.filePath("ada");
        ASSERT_TRUE(QDir().mkpath(folder));
        m_copy = std::make_unique<ymrtest::ModelCopy>(folder);
        ASSERT_TRUE(m_copy->Create());
        m_copy->AddBuildings(3, "Quay house");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Model"));
        ASSERT_TRUE(m_copy->Repo().CreateBranch(L"Harbour", true));
        m_copy->AddBuildings(1, "Harbour master house");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Proposal"));
        ASSERT_TRUE(m_copy->Repo().SwitchBranch(L"master", nullptr));
        m_document = ymrtest::CopyDocument(*m_copy, m_name);
        m_app->SetActiveDocument(m_document.get());
        m_window->RefreshCommands();
    }
    void CloseModel()
    {
        m_app->SetActiveDocument(nullptr);
        m_window->RefreshCommands();
        m_document.reset();
    }

    // Answers the sign-in dialog with the user's name and password.
    void AnswerSignIn(const QString& login)
    {
        m_answers.On(kLoginDialog, [login](QDialog& dialog) {
            auto& signIn = static_cast<Quorvane::WebServicesUI::LoginDialog&>(dialog);
            signIn.LoginEdit()->setText(login);
            signIn.PasswordEdit()->setText(login + "!");
            press(dialog, "OK");
        });
    }

    // Publishes the open model to Planning with the Publish Model command, as ada; the enable
    // states are read while the success box is up and after the command.
    void PublishThroughTheRibbon()
    {
        QStringList whileOpen;
        QStringList afterPublish;
        m_answers.On("PublishModelDialog", [&](QDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QLabel*>("labelModelName")->text(), m_name);
            auto* groups = dialog.findChild<QComboBox*>("comboBoxGroup");
            groups->setCurrentIndex(groups->findText("Planning", Qt::MatchStartsWith));
            auto* proposals = dialog.findChild<QListWidget*>("proposalListWidget");
            QStringList offered;
            for (int row = 0; row < proposals->count(); ++row) {
                offered << proposals->item(row)->text();
            }
            EXPECT_EQ(offered, QStringList({"master", "Harbour"}));
            proposals->item(1)->setCheckState(Qt::Checked);
            dialog.findChild<kvo::PlainTextEditWithSelectBehavior*>("publishingNotes")
                ->setPlainText("The quay and its houses");
            EXPECT_EQ(kvo::ClippedTexts::Find(dialog), QStringList());
            whileOpen = Enabled();
            m_answers.On("QMessageBox", [&](QDialog& box) {
                m_boxes << box.windowTitle() + " | " + box.property("text").toString();
                // Published, the dialog still open: the ribbon follows already.
                afterPublish = Enabled();
                press(box, "OK");
            });
            press(dialog, "Publish");
        });
        Run("ID_Collaborate_Publish");
        m_answers.On("QMessageBox", [this](QDialog& box) {
            m_boxes << box.windowTitle() + " | " + box.property("text").toString();
            press(box, "OK");
        });
        EXPECT_EQ(m_boxes.takeFirst(),
                  "Publish Model | The model \"" + m_name + "\" published successfully.");
        EXPECT_EQ(m_answers.TakeSeen(), QStringList({"PublishModelDialog: Publish Model",
                                                     "QMessageBox: Publish Model | The model \"" + m_name +
                                                         "\" published successfully."}));
        EXPECT_EQ(whileOpen.join(' '), kUnpublished);
        EXPECT_EQ(afterPublish.join(' '), kPublished);
        EXPECT_EQ(EnabledText(), kPublished);
        EXPECT_TRUE(m_copy->Repo().HasOrigin());
    }

    // Opens "Synchronize Model..." on the open model: the rows ada reads; with a description she
    // synchronises and reads the rows the dialog then shows (afterwards), before she closes it.
    QStringList Synchronize(const QString& description = QString(), QStringList* afterwards = nullptr)
    {
        QStringList shown;
        m_answers.On("SynchronizeModelDialog", [&](QDialog& dialog) {
            shown = syncRows(dialog);
            EXPECT_EQ(kvo::ClippedTexts::Find(dialog), QStringList());
            if (!description.isEmpty()) {
                dialog.findChild<kvo::PlainTextEditWithSelectBehavior*>("description")
                    ->setPlainText(description);
                press(dialog, "Sync");
                if (afterwards) {
                    *afterwards = syncRows(dialog);
                }
            }
            press(dialog, "Close");
        });
        Run("ID_Collaborate_Sync");
        return shown;
    }

    DialogAnswerer m_answers;
    QString m_name = QStringLiteral("Quay & Dock #1");
    QStringList m_boxes;
    std::unique_ptr<ymrtest::ModelCopy> m_copy;
    std::unique_ptr<kvo::KvoDocument> m_document;
};

TEST_F(CollaborationRoad, TheTenCommandsOpenTheirDialogsAndTheRibbonFollowsEachStep)
{
    EXPECT_EQ(EnabledText(), "LogIn");

    // Log in: the sign-in dialog, answered with ada's name and password.
    AnswerSignIn("ada.planner");
    Run("ID_Collaborate_LogIn");
    EXPECT_EQ(m_answers.TakeSeen(), QStringList{QString(kLoginDialog) + ": Sign In"});
    ASSERT_TRUE(Service().GetLoginManager().IsLoginValid());
    EXPECT_EQ(EnabledText(), kSignedIn);
    EXPECT_EQ(m_window->FindCommand("ID_Collaborate_LogOut")->text(), "&Logout ada.planner");

    // Groups: the group details list ada's groups.
    m_answers.On("GroupDetailDialog", [](QDialog& dialog) {
        QStringList names;
        for (const kvo::AccountGroupInfo& group :
             static_cast<kvo::GroupDetailDialog&>(dialog).GetModel()->GetGroups()) {
            names << group.GetGroupName();
        }
        EXPECT_TRUE(names.contains("Planning")) << names.join(", ").toStdString();
        press(dialog, "Cancel");
    });
    Run("ID_Collaborate_ManageAccounts");

    // Administer Groups and Account Admins: the account's groups and its users.
    m_answers.On("ManageGroupDialog", [](QDialog& dialog) {
        const QStringList shown = rows(dialog.findChild<QTableWidget*>());
        EXPECT_FALSE(lineWith(shown, "Planning").isEmpty()) << shown.join("\n").toStdString();
        press(dialog, "Cancel");
    });
    Run("ID_Collaborate_ManageGroups");
    m_answers.On("ManageUsersDialog", [](QDialog& dialog) {
        const QStringList shown = rows(dialog.findChild<QTableWidget*>());
        EXPECT_FALSE(lineWith(shown, "ada@nimbra.test").isEmpty()) << shown.join("\n").toStdString();
        press(dialog, "Cancel");
    });
    Run("ID_Collaborate_ManageUsers");

    // Manage Group Users: ada adds olga to Planning by typing her address, then OK.
    m_answers.On("ManageGroupUserDialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>("groupComboBox")->currentText(), "Planning@Test Town");
        dialog.findChild<QToolButton*>("btnAdd")->click();
        QComboBox* email = nullptr;
        for (QComboBox* combo :
             dialog.findChild<QTableWidget*>("userTable")->viewport()->findChildren<QComboBox*>()) {
            email = combo->isEditable() ? combo : email;
        }
        ASSERT_NE(email, nullptr);
        email->setEditText("olga@nimbra.test");
        press(dialog, "OK");
    });
    Run("ID_Collaborate_GroupUsers");
    QList<kvo::GroupUserInfo> members;
    kvo::AccountGroupInfo planning;
    planning.SetGroupId(7);
    kvo::AccessInfo access("Test Town", Server().Host(), kAccount);
    access.SetGroupId(7);
    kvo::GroupUserManager::ListGroupUsers(access, planning, members);
    QStringList emails;
    for (const kvo::GroupUserInfo& member : members) {
        emails << member.GetUserEmail();
    }
    EXPECT_TRUE(emails.contains("olga@nimbra.test")) << emails.join(", ").toStdString();

    // Online Models: the group's models once the list has arrived.
    m_answers.On("ManageModelsDialog", [](QDialog& dialog) {
        auto& models = static_cast<kvo::ManageModelsDialog&>(dialog);
        ASSERT_TRUE(waitUntil([&] { return !models.IsBusy(); }));
        EXPECT_EQ(dialog.findChild<QComboBox*>("comboBoxGroup")->currentText(), "Planning@Test Town");
        EXPECT_EQ(dialog.findChild<QTreeWidget*>("modelTree")->topLevelItemCount(), 7);
        press(dialog, "Close");
    });
    Run("ID_Collaborate_Models");
    EXPECT_EQ(
        m_answers.TakeSeen(),
        QStringList({"GroupDetailDialog: Groups", "ManageGroupDialog: Administer Groups",
                     "ManageUsersDialog: Account Admins", "ManageGroupUserDialog: Assign Users to Groups",
                     "ManageModelsDialog: Online Models"}));

    // A model of ada's own: Publish Model only.
    OpenModel();
    EXPECT_EQ(EnabledText(), kUnpublished);
    PublishThroughTheRibbon();

    // Synchronize Model: master and Harbour are published and up to date, nothing to tick.
    QStringList shown = Synchronize();
    ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("master | ")) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Not published")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(" | -")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith("Harbour | ") && shown[1].endsWith(" | -")) << shown[1].toStdString();
    EXPECT_EQ(EnabledText(), kPublished);

    // A change of ada's: master has updates to publish, ticked; the synchronisation sends them.
    // The dialog shows the result in place: master published and up to date again.
    m_copy->AddBuildings(1, "Ferry house");
    QStringList afterwards;
    shown = Synchronize("A ferry house", &afterwards);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("master | ") && shown[0].endsWith(" | ticked")) << shown[0].toStdString();
    EXPECT_EQ(m_boxes.takeFirst(),
              "Synchronize Model | The model \"" + m_name + "\" synchronized successfully.");
    ASSERT_EQ(afterwards.size(), 2);
    EXPECT_TRUE(afterwards[0].startsWith("master | ") && afterwards[0].endsWith(" | -") &&
                !afterwards[0].contains("Not published"))
        << afterwards[0].toStdString();
    EXPECT_EQ(EnabledText(), kPublished);
    shown = Synchronize();
    EXPECT_EQ(shown, afterwards) << "opened again, the dialog shows the same";

    // Reset Publish Status: the question, answered Yes; the model is a local one again.
    m_answers.On("QMessageBox", [this](QDialog& box) {
        m_boxes << box.windowTitle() + " | " + box.property("text").toString();
        press(box, "Yes");
    });
    Run("ID_Collaborate_ResetPublishStatus");
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes.takeFirst().startsWith("Disconnect | If you disconnect your local version of \"" +
                                               m_name + "\" from the one in \"Planning"));
    EXPECT_FALSE(m_copy->Repo().HasOrigin());
    EXPECT_EQ(EnabledText(), kUnpublished);

    // Logout: no dialog, only Login is left.
    Run("ID_Collaborate_LogOut");
    EXPECT_EQ(EnabledText(), "LogIn");
    EXPECT_TRUE(m_answers.TakeFailures().isEmpty());
}

TEST_F(CollaborationRoad, APublishedModelIsNeverPublishedASecondTime)
{
    m_name = "Quay & Dock #2";
    AnswerSignIn("ada.planner");
    Run("ID_Collaborate_LogIn");
    EXPECT_EQ(m_answers.TakeSeen(), QStringList{QString(kLoginDialog) + ": Sign In"});
    OpenModel();
    PublishThroughTheRibbon();
    // The ribbon offers no second publish; were the command run anyway (a stale button), the
    // dialog's publish is refused before any online model is made.
    EXPECT_FALSE(m_window->FindCommand("ID_Collaborate_Publish")->isEnabled());
    const kvo::AccessInfo account("Test Town", Server().Host(), kAccount);
    QList<kvo::ModelInfo> before;
    Service().GetModelManager().ListAccountModels(account, QString(), before);
    m_answers.On("PublishModelDialog", [](QDialog& dialog) {
        auto* groups = dialog.findChild<QComboBox*>("comboBoxGroup");
        groups->setCurrentIndex(groups->findText("Planning", Qt::MatchStartsWith));
        press(dialog, "Publish");
        press(dialog, "Cancel");
    });
    Service().GetModelManager().OnPublishModel();
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes.takeFirst().contains("published already")) << "the publish was refused";
    QList<kvo::ModelInfo> after;
    Service().GetModelManager().ListAccountModels(account, QString(), after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(EnabledText(), kPublished);
}

TEST_F(CollaborationRoad, EachStartPageLinkOpensItsDialog)
{
    m_name = "Quay & Dock #3";
    QWebView* view = m_window->GetStartPage();
    m_window->resize(1280, 800);
    m_window->show();
    // Clicks the page's link whose address starts with prefix, as a user's mouse does.
    const auto click = [&](const QString& prefix) {
        QSignalSpy loaded(view, &QWebView::loadFinished);
        m_window->RefreshStartPage();
        EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(10000));
        QWebElement link = view->page()->mainFrame()->findFirstElement("a[href^=\"" + prefix + "\"]");
        if (link.isNull()) {
            ADD_FAILURE() << "the page has no link " << prefix.toStdString();
            return;
        }
        link.evaluateJavaScript("this.scrollIntoView(true)");
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          link.geometry().center() - view->page()->mainFrame()->scrollPosition());
    };

    // Signed out: the page's Log In link opens the sign-in dialog.
    AnswerSignIn("ada.planner");
    QSignalSpy listed(&Page(), &kvo::ZeroDocPage::ModelListChanged);
    click("kvo-login:");
    EXPECT_EQ(m_answers.TakeSeen(), QStringList{QString(kLoginDialog) + ": Sign In"});
    ASSERT_TRUE(Service().GetLoginManager().IsLoginValid());
    ASSERT_TRUE(listed.wait(15000) || !Page().GetListOperation().IsRunning());

    // While the model list is being fetched the page's links do nothing.
    Page().RefreshModelList();
    ASSERT_TRUE(Page().GetListOperation().IsRunning());
    emit m_window->ZerodocLinkClicked(QUrl("kvo-groups:"));
    EXPECT_TRUE(m_answers.TakeSeen().isEmpty());
    ASSERT_TRUE(listed.wait(15000));

    m_answers.On("GroupDetailDialog", [](QDialog& dialog) { press(dialog, "Cancel"); });
    m_answers.On("ManageModelsDialog", [](QDialog& dialog) {
        auto& models = static_cast<kvo::ManageModelsDialog&>(dialog);
        ASSERT_TRUE(waitUntil([&] { return !models.IsBusy(); }));
        EXPECT_EQ(dialog.findChild<QComboBox*>("comboBoxGroup")->currentText(), "Planning@Test Town");
        press(dialog, "Close");
    });
    emit m_window->ZerodocLinkClicked(QUrl("kvo-groups:"));
    click("kvo-onlinemodels:");
    EXPECT_EQ(m_answers.TakeSeen(),
              QStringList({"GroupDetailDialog: Groups", "ManageModelsDialog: Online Models"}));

    // A model ada publishes shows first on the page; its tile downloads it, the name matched
    // without regard to case.
    OpenModel();
    PublishThroughTheRibbon();
    CloseModel();
    // The publish had the page list its group again; that list holds the new model.
    const auto listsIt = [this] {
        if (Page().GetListOperation().IsRunning()) {
            return false;
        }
        for (const kvo::ModelInfo& model : Page().GetListOperation().GetModels()) {
            if (model.GetModelName() == m_name) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(listsIt)) << "the page does not list " << m_name.toStdString();
    QString savedTo;
    m_answers.On("SaveAsCityDialog", [&savedTo](QDialog& dialog) {
        auto& saveAs = static_cast<kvo::SaveAsCityDialog&>(dialog);
        savedTo = saveAs.location() + "/" + saveAs.name();
        press(dialog, "OK");
    });
    emit m_window->ZerodocLinkClicked(
        QUrl("kvo-downloadmodel:" + QString::fromLatin1(QUrl::toPercentEncoding(m_name.toUpper()))));
    EXPECT_EQ(m_answers.TakeSeen(), QStringList{"SaveAsCityDialog: Save Model As"});
    EXPECT_EQ(QFileInfo(savedTo).path(), m_dir.filePath("downloads"));
    EXPECT_TRUE(QFileInfo::exists(savedTo + ".sqlite")) << savedTo.toStdString();
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join("\n").toStdString();
    // The tile's own link, clicked: the same dialog, cancelled this time.
    m_answers.On("SaveAsCityDialog", [](QDialog& dialog) { press(dialog, "Cancel"); });
    click("kvo-downloadmodel:");
    EXPECT_EQ(m_answers.TakeSeen().value(0), "SaveAsCityDialog: Save Model As");
    EXPECT_TRUE(m_answers.TakeFailures().isEmpty());
}

TEST_F(CollaborationRoad, EveryDialogShowsItsTextsWholeAtANormalAndALargeFont)
{
    AnswerSignIn("ada.planner");
    Run("ID_Collaborate_LogIn");
    // The host's style, as ymr-host sets it, for this test.
    const QString before = QApplication::style()->objectName();
    QApplication::setStyle(new kvo::HostStyle);
    const QFont normal = QApplication::font();
    kvo::AccessInfo planning("Test Town", Server().Host(), kAccount);
    planning.SetGroupId(7);
    for (const double scale : {1.0, 1.5}) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        QApplication::setFont(font);
        for (const QString& name : kvo::DialogScreenshot::Names()) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(scale));
            QString error;
            EXPECT_TRUE(kvo::DialogScreenshot::Write(name, planning, m_dir.filePath(name + ".png"), error))
                << error.toStdString();
        }
    }
    QApplication::setFont(normal);
    QApplication::setStyle(before);
}

} // namespace
