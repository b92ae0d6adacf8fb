// The publish and synchronise dialogs against nimbra-local with a real local model: proposals
// listed master first, a group where the user may not publish hiding the controls, a publication
// through the dialog (the untouched "<none>" sent as no description), the synchronise table for an
// author and for a reader, and the boxes of the result codes.

#include "ModelGitServer.h"
#include "support/CopyDocument.h"
#include "support/ModelCopy.h"

#include "service_plugin/Dialogs/PublishModelDialog.h"
#include "service_plugin/Dialogs/SynchronizeModelDialog.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "YMR_Framework/KvoDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using kvo::PublishModelDialog;
using kvo::SynchronizeModelDialog;

// Fixture for both dialogs: it lends them the base frame's model manager, builds a throwaway local
// model on request and turns their lists and tables into strings a test can compare. A test signs
// in first, then opens a model if it needs one, and only then builds a dialog, since who is signed
// in and which document is active are taken from shared state.
class PublishSync : public ymrtest::ModelGitServer
{
protected:
    void SetUp() override
    {
        ModelGitServer::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the frame is used.
        if (HasFatalFailure()) {
            return;
        }
        kvo::DialogHooks::SetModelManager(&m_models);
    }
    void TearDown() override
    {
        // Taken down in reverse order of OpenModel: the host holds a plain pointer to the
        // document, so it lets go first, then the document goes, then the model copy it was made
        // from. The session and git's environment end last, in the base class.
        m_app.SetActiveDocument(nullptr);
        m_document.reset();
        m_copy.reset();
        ModelGitServer::TearDown();
    }

    // A local model "<name>" with the proposals beta and Alpha, open as the host's active document.
    void OpenModel(const QString& name)
    {
        // The ASSERTs below leave only this helper; a test that calls it carries on after a
        // failure, with no active document set.
        m_copy = std::make_unique<ymrtest::ModelCopy>(m_dir.path());
        m_copy->path = kvo::fromQ(m_dir.filePath(name + ".sqlite"));
        ASSERT_TRUE(m_copy->Create());
        m_copy->AddBuildings(3, "House");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Model"));
        // beta is made before Alpha on purpose for the tests: a dialog that listed proposals in
        // order of creation would show beta first. Each round ends back on master, so the second
        // proposal does not start from the first one's commit and master is the current branch
        // when the document is opened.
        for (const wchar_t* proposal : {L"beta", L"Alpha"}) {
            ASSERT_TRUE(m_copy->Repo().CreateBranch(proposal, true));
            m_copy->AddBuildings(1, "Proposed");
            ASSERT_TRUE(m_copy->Repo().Commit(L"Proposal"));
            ASSERT_TRUE(m_copy->Repo().SwitchBranch(L"master", nullptr));
        }
        m_document = ymrtest::CopyDocument(*m_copy, name);
        m_app.SetActiveDocument(m_document.get());
    }

    // Returns the texts in row order, so comparing the result checks the sorting as well as the
    // content.
    static QStringList Proposals(PublishModelDialog& dialog)
    {
        auto* list = dialog.findChild<QListWidget*>("proposalListWidget");
        QStringList names;
        for (int row = 0; row < list->count(); ++row) {
            names << list->item(row)->text();
        }
        return names;
    }
    static void ChooseGroup(QWidget& dialog, const QString& name)
    {
        auto* chooser = dialog.findChild<QComboBox*>("comboBoxGroup");
        // Matches by prefix, so an entry may carry more text after the group's name; the first
        // match wins. findText gives -1 when nothing matches, which the ASSERT turns into a
        // failure naming the group.
        const int index = chooser->findText(name, Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << name.toStdString();
        chooser->setCurrentIndex(index);
    }
    // Looks the model up through the service as the signed-in user. Name and group must both
    // match, since another group may hold a model of the same name. With no match a default
    // ModelInfo comes back, so callers check the model id before going on.
    kvo::ModelInfo OnlineModel(int groupId, const QString& name)
    {
        QList<kvo::ModelInfo> models;
        m_models.ListAccountModels(Access(AlphaTown(), groupId), QString(), models);
        for (const kvo::ModelInfo& model : models) {
            if (model.GetModelName() == name && model.GetGroupId() == groupId) {
                return model;
            }
        }
        return kvo::ModelInfo();
    }
    // User and member are looked up for whoever is signed in at the time of the call, so signing
    // in as someone else and calling again gives that person's view of the same model. The
    // "Author" argument is the same for everyone and so cannot explain a difference between two
    // dialogs. The dialog gets a plain pointer to m_document and must be gone before TearDown.
    std::unique_ptr<SynchronizeModelDialog> SyncDialog(const kvo::ModelInfo& model)
    {
        const kvo::AccessInfo access = Access(AlphaTown(), model.GetGroupId());
        const kvo::AccountUserInfo user = kvo::UserManager::GetCurrentAccountUser(access, true);
        const kvo::GroupUserInfo member =
            kvo::SecurityManager::GetGroupUserInfo(access, "Author", user, model);
        return std::make_unique<SynchronizeModelDialog>(nullptr, m_document.get(), access, model, user,
                                                        member);
    }
    // Gives one string per row from name, online state and whether column 3 holds a check box, for
    // example "beta | Not published | box". Column 2, the local state, shows as an icon and is
    // read with SyncIcon.
    static QStringList SyncRows(SynchronizeModelDialog& dialog)
    {
        auto* table = dialog.findChild<QTableWidget*>("tableWidgetSyncManagement");
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            rows << table->item(row, 0)->text() + " | " + table->item(row, 1)->text() + " | " +
                        (qobject_cast<QCheckBox*>(table->cellWidget(row, 3)) ? "box" : "-");
        }
        return rows;
    }
    // "up to date" or "updates" as the icon of a row's online or local cell shows it.
    static QString SyncIcon(SynchronizeModelDialog& dialog, int row, int column)
    {
        // QIcon has no comparison of its own, so the cell's icon and the expected resource are
        // both rendered at 16 by 16 and compared pixel by pixel. An icon that is neither of the
        // two gives "?", which no test expects.
        const QImage shown = dialog.findChild<QTableWidget*>("tableWidgetSyncManagement")
                                 ->item(row, column)
                                 ->icon()
                                 .pixmap(16, 16)
                                 .toImage();
        if (shown == QIcon(":/Icons/up_to_date_16.png").pixmap(16, 16).toImage()) {
            return "up to date";
        }
        return shown == QIcon(":/Icons/updates_needed_16.png").pixmap(16, 16).toImage() ? "updates" : "?";
    }
    // The online date of a proposal as the dialog shows it.
    static QString ShownDate(const QList<kvo::ModelProposalInfo>& proposals, const QString& name)
    {
        for (const kvo::ModelProposalInfo& proposal : proposals) {
            if (proposal.GetProposalName() == name) {
                // The date comes from the service's list and not from the test's clock, so the
                // comparison does not depend on when the test runs. A missing proposal gives a
                // text that no date can equal.
                return QLocale::system().toString(proposal.GetModificationDate(), QLocale::ShortFormat);
            }
        }
        return "(not listed)";
    }

    // Declared before m_document so that it is destroyed after it, members being destroyed in
    // reverse order.
    std::unique_ptr<ymrtest::ModelCopy> m_copy;
    std::unique_ptr<kvo::KvoDocument> m_document;
};

// One long test because each stage needs the one before: the publication creates the online model,
// the synchronisation adds the proposal left out of it, and the reader then opens the finished
// result.
TEST_F(PublishSync, PublishesThroughTheDialogThenSynchronises)
{
    // SignInAs would not do here: publishing and synchronising go through git, which needs the
    // session's credentials in its environment.
    SignInWithGit("member.mia");
    OpenModel("Quayside");
    PublishModelDialog publish(nullptr);
    EXPECT_EQ(publish.windowTitle(), "Publish Model");
    EXPECT_EQ(Proposals(publish), (QStringList{"master", "Alpha", "beta"}));
    QListWidgetItem* master = publish.findChild<QListWidget*>("proposalListWidget")->item(0);
    EXPECT_EQ(master->checkState(), Qt::Checked);
    // Ticked and not enabled means the user cannot untick it, so master goes with every
    // publication.
    EXPECT_FALSE(master->flags() & Qt::ItemIsEnabled);
    // Several groups: none is chosen and Publish waits for one.
    auto* publishButton = publish.findChild<QPushButton*>("pushButtonPublish");
    EXPECT_EQ(publish.findChild<QComboBox*>("comboBoxGroup")->currentIndex(), -1);
    EXPECT_FALSE(publishButton->isEnabled());

    ChooseGroup(publish, "Planners");
    EXPECT_TRUE(publishButton->isEnabled());
    EXPECT_TRUE(publish.findChild<kvo::ErrorMessageWidget*>()->isHidden());
    // Row 1 is Alpha. beta stays unticked so that the synchronise dialog below has a proposal that
    // exists only locally.
    publish.findChild<QListWidget*>("proposalListWidget")->item(1)->setCheckState(Qt::Checked);
    // Drops any boxes collected so far, so the check after the click sees only those the
    // publication raised.
    m_boxes.Take();
    publishButton->click();
    ASSERT_EQ(publish.GetLastResult().code, 0) << publish.GetLastResult().message.toStdString();
    EXPECT_EQ(m_boxes.Take(), QStringList{"Publish Model | The model \"Quayside\" published successfully."});
    EXPECT_EQ(publish.result(), QDialog::Accepted);
    EXPECT_EQ(m_preferences.GetUserPreference(false).GetLastUsedGroup().GetGroupId(), 31);
    // The value is a set of flags; only the GroupsChanged bit is tested, so other bits may be set
    // too.
    EXPECT_TRUE(kvo::DialogHooks::TakeStartPageRefresh() & kvo::DialogHooks::GroupsChanged);

    const kvo::ModelInfo online = OnlineModel(31, "Quayside");
    ASSERT_GT(online.GetModelId(), 0);
    // The untouched placeholder went as no description.
    EXPECT_EQ(online.GetModelDescription(), "");
    QList<kvo::ModelProposalInfo> proposals;
    m_models.ListModelProposals(Access(AlphaTown(), 31), online, proposals);
    // Two are Alpha and the main line; beta was not ticked. The ASSERT also guards the indexing
    // below.
    ASSERT_EQ(proposals.size(), 2);
    // The service lists the main line with the proposals.
    EXPECT_EQ(proposals[0].GetProposalName(), "Alpha");
    EXPECT_EQ(proposals[1].GetProposalName(), "master");

    // The publisher's synchronise dialog: master first, published and up to date like Alpha;
    // beta only local and ticked.
    std::unique_ptr<SynchronizeModelDialog> sync = SyncDialog(online);
    auto* table = sync->findChild<QTableWidget*>("tableWidgetSyncManagement");
    EXPECT_FALSE(table->isColumnHidden(3));
    const QStringList rows = SyncRows(*sync);
    ASSERT_EQ(rows.size(), 3) << rows.join("\n").toStdString();
    EXPECT_EQ(rows[0], "master | " + ShownDate(proposals, "master") + " | -")
        << rows.join("\n").toStdString();
    EXPECT_EQ(rows[1], "Alpha | " + ShownDate(proposals, "Alpha") + " | -") << rows.join("\n").toStdString();
    EXPECT_EQ(rows[2], "beta | Not published | box");
    EXPECT_EQ(SyncIcon(*sync, 0, 1), "up to date");
    EXPECT_EQ(SyncIcon(*sync, 0, 2), "up to date");
    EXPECT_EQ(SyncIcon(*sync, 2, 1), "updates");
    EXPECT_EQ(sync->GetPublishList(), QStringList{"beta"});
    EXPECT_TRUE(sync->GetPublishList().contains("beta"));
    EXPECT_TRUE(sync->findChild<kvo::PlainTextEditWithSelectBehavior*>()->isEnabled());

    // Unticking every box disables the description.
    for (int row = 0; row < table->rowCount(); ++row) {
        // Rows without a box give a null cast and are skipped; here only beta's row has one.
        if (auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 3))) {
            box->setChecked(false);
        }
    }
    EXPECT_TRUE(sync->GetPublishList().isEmpty());
    EXPECT_FALSE(sync->findChild<kvo::PlainTextEditWithSelectBehavior*>()->isEnabled());
    // Ticks beta again, as the synchronisation needs something to publish.
    qobject_cast<QCheckBox*>(table->cellWidget(2, 3))->setChecked(true);
    EXPECT_EQ(sync->GetPublishList(), QStringList{"beta"});

    sync->findChild<QPushButton*>("pushButtonSync")->click();
    ASSERT_EQ(sync->GetLastResult().code, 0) << sync->GetLastResult().message.toStdString();
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Synchronize Model | The model \"Quayside\" synchronized successfully."});
    // The list still holds the two entries from the first call. Emptied, it can reach three only
    // through what the service lists now.
    proposals.clear();
    m_models.ListModelProposals(Access(AlphaTown(), 31), online, proposals);
    EXPECT_EQ(proposals.size(), 3);
    // After the synchronisation every row is published and up to date.
    std::unique_ptr<SynchronizeModelDialog> again = SyncDialog(online);
    EXPECT_EQ(SyncRows(*again), QStringList({"master | " + ShownDate(proposals, "master") + " | -",
                                             "Alpha | " + ShownDate(proposals, "Alpha") + " | -",
                                             "beta | " + ShownDate(proposals, "beta") + " | -"}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(SyncIcon(*again, row, 1), "up to date") << row;
        EXPECT_EQ(SyncIcon(*again, row, 2), "up to date") << row;
    }
    // Neither the group's news nor the pushed commits carry the placeholder.
    const QJsonArray news = Server().Notifications();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(news.isEmpty());
    for (const QJsonValue& message : news) {
        EXPECT_FALSE(message.toObject().value("Message").toString().contains("<none>"))
            << message.toObject().value("Message").toString().toStdString();
    }

    // A reader of the group sees no "Publish Updates" column and may describe nothing.
    SignInWithGit("reader.rita");
    std::unique_ptr<SynchronizeModelDialog> readers = SyncDialog(online);
    EXPECT_TRUE(readers->findChild<QTableWidget*>("tableWidgetSyncManagement")->isColumnHidden(3));
    EXPECT_TRUE(readers->GetPublishList().isEmpty());
    EXPECT_FALSE(readers->findChild<kvo::PlainTextEditWithSelectBehavior*>()->isEnabled());
}

// The dialog has to check the right to publish when a group is chosen, not rely on what it listed
// earlier. The demotion outlives this test because the server's state is per suite, hence group 37
// and not the 31 used by the others.
TEST_F(PublishSync, AGroupWhereTheUserMayNotPublishHidesTheControls)
{
    SignInAs("member.mia");
    PublishModelDialog publish(nullptr);
    // Demoted after the dialog listed the group.
    SignInAs("admin.adam");
    kvo::GroupUserInfo demoted;
    demoted.SetGroupId(37);
    demoted.SetUserId(601);
    demoted.SetGroupUserRole("Reader");
    kvo::GroupUserManager::UpdateGroupUsers(Access(AlphaTown(), 37), {demoted});
    // The user must be back before the group is chosen, or the dialog would ask with the
    // administrator's session.
    SignInAs("member.mia");

    ChooseGroup(publish, "Review");
    auto* error = publish.findChild<kvo::ErrorMessageWidget*>();
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(
        error->findChild<QLabel*>("errorLabel")->text().startsWith("Unable to publish to this service.\n\n"));
    for (const char* name : {"proposalListWidget", "comboBoxGroup", "groupButton", "checkBoxSendNotes",
                             "pushButtonPublish", "labelModelName"}) {
        // isHidden tells whether a widget was hidden explicitly. isVisible would be false for all
        // of them, as the dialog itself is never shown.
        EXPECT_TRUE(publish.findChild<QWidget*>(name)->isHidden()) << name;
    }
    EXPECT_FALSE(publish.findChild<QPushButton*>("pushButtonPublish")->isEnabled());
    EXPECT_FALSE(publish.findChild<QPushButton*>("pushButtonCancel")->isHidden());
}

// Feeds result codes straight to the dialogs' reporting methods, so no model is opened and nothing
// is sent.
TEST_F(PublishSync, ResultCodesGiveTheirBoxes)
{
    SignInAs("member.mia");
    PublishModelDialog publish(nullptr);
    struct PublishCase
    {
        int code;
        const char* shown;
    } publishCases[] = {
        {0x806,
         "Publish Model Failed | You cannot publish to this account because it is full. Delete some models "
         "to create space."},
        {0xC05, "Model Size Limit Exceeded | too big"},
        {0x108, "Publish Model Failed | too big"},
        {0xA01, "Publish Model Failed | too big"},
    };
    for (const PublishCase& c : publishCases) {
        // The trace prints the code in decimal: 0x806 appears as 2054.
        SCOPED_TRACE(c.code);
        publish.ShowFailure({c.code, "too big"});
        EXPECT_EQ(m_boxes.Take(), QStringList{c.shown});
        EXPECT_EQ(m_boxes.Boxes().size(), 0);
    }

    SynchronizeModelDialog sync(nullptr, nullptr, Access(AlphaTown(), 31), kvo::ModelInfo(31, 51, "harbour"),
                                kvo::AccountUserInfo(), kvo::GroupUserInfo());
    // The same code can read differently in the two dialogs: 0x806 shows the service's message
    // here, but a fixed text when publishing.
    struct SyncCase
    {
        int code;
        QMessageBox::Icon icon;
        const char* shown;
    } syncCases[] = {
        {0, QMessageBox::Information, "Synchronize Model | The model \"harbour\" synchronized successfully."},
        {0x806, QMessageBox::Critical, "Synchronize Model Failed | full"},
        {0xA03, QMessageBox::Critical,
         "Publishing Updates Failed | Velmora cannot publish the proposals:\nAlpha,beta"},
        {0xA04, QMessageBox::Critical, "Getting Updates Failed | Velmora cannot retrieve the updates."},
        {0xC05, QMessageBox::Warning, "Model Size Limit Exceeded | Details:\nfull"},
        {0xC0C, QMessageBox::Critical, "Uploading Rasters Failed | Velmora cannot upload the raster files."},
        {0xC0D, QMessageBox::Critical,
         "Getting Raster List Failed | Velmora cannot get the list of raster files."},
        {0x108, QMessageBox::Critical, "Synchronizing Failed | Velmora cannot synchronize the model: full"},
    };
    for (const SyncCase& c : syncCases) {
        SCOPED_TRACE(c.code);
        // Every code gets the same message and proposals, so the box shows which of them it uses:
        // only 0xA03 names the proposals.
        sync.Report({c.code, "full"}, {"Alpha", "beta"});
        // Checked before the first box is indexed, and the icon is read before Take empties the
        // collection.
        ASSERT_EQ(m_boxes.Boxes().size(), 1);
        EXPECT_EQ(m_boxes.Boxes()[0].icon, c.icon);
        EXPECT_EQ(m_boxes.Take(), QStringList{c.shown});
    }
}

} // namespace
