// The model manager with an open model: the proposal table of the synchronise dialog, which
// service an origin may name, and the slots that open the model dialogs or show why they cannot.

#include "service_plugin/Managers/ManagerServer.h"

#include "support/ModelCopy.h"

#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"
#include "service_plugin/Managers/SecurityManager.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using kvo::ModelManagerHooks;
using kvo::ProposalItemData;

// Gives each test an open document on a real repository copy with the branches "master" and
// "night", and a manager whose access lookup knows only the test server. The repository's "origin"
// decides which online model is meant: a test sets it, calls a slot, and looks at what came out.
// Dialogs are replaced by hooks that record their arguments, while message boxes really open and
// are read and answered by a timer. The hooks are static, so they are reset after each test.
class OpenModel : public ymrtest::ManagerServer
{
protected:
    void SetUp() override
    {
        // Has to come first, because the settings below need the host of the running server.
        ManagerServer::SetUp();
        kvo::GroupUserManager::InstallSecurityLookups();
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        // The one host, port included, that an origin may name and still be given an access.
        m_settings->setValue("ServiceHost", Server().Host());
        m_access = std::make_unique<kvo::AccessManager>(m_settings.get());
        m_access->SetAccountLister(
            [](const kvo::AccessInfo& current, QList<kvo::AccountInfo>& accounts, bool adminOnly) {
                kvo::AccountManager::ListAccounts(current, {}, accounts, adminOnly);
            });
        m_manager.SetAccessLookup([this](const QString& url, kvo::AccessInfo& access) {
            return m_access->GetAccessInfo(url, access);
        });

        m_copy = std::make_unique<ymrtest::ModelCopy>(m_dir.path());
        ASSERT_TRUE(m_copy->Create());
        m_copy->AddBuildings(3, "Building");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Town"));
        // The branch is made after the first commit, so "night" shares the three buildings and
        // gets one more commit of its own. Switching back leaves "master" as the current branch.
        ASSERT_TRUE(m_copy->Repo().CreateBranch(L"night", true));
        m_copy->AddBuildings(1, "Lamp");
        ASSERT_TRUE(m_copy->Repo().Commit(L"night"));
        ASSERT_TRUE(m_copy->Repo().SwitchBranch(L"master", nullptr));

        m_document = std::make_unique<kvo::KvoDocument>("Town", kvo::toQ(m_copy->path));
        // The database is a member of the copy, so the shared pointer gets a deleter that does
        // nothing; a normal one would delete memory it does not own.
        m_document->SetCityModel(std::make_unique<kvo::ModelCity>(
            std::shared_ptr<kvo::Database>(&m_copy->db, [](kvo::Database*) {})));
        // The names are fixed here instead of being read from the repository, so they have to
        // match the branches made above.
        m_document->GetProposalHandler().SetLister([](QStringList& names, QString&) {
            names = QStringList{"master", "night"};
            return true;
        });
        m_app.SetProductName("Zenolith Velmora");
        m_app.SetMainWindow(&m_window);
        m_app.SetActiveDocument(m_document.get());
        // The slots do nothing when this is false.
        kvo::ManagerHooks::SetInteractive([] { return true; });
    }
    void TearDown() override
    {
        // Hooks set by a test capture its local variables by reference; left in place they would
        // point to dead variables in the next test.
        ModelManagerHooks::Reset();
        kvo::ManagerHooks::Reset();
        kvo::SecurityManager::SetGroupUserLookups(nullptr, nullptr);
        ManagerServer::TearDown();
    }
    QString ServiceUrl(const QString& host, const char* scheme = "https") const
    {
        // Ends at the account; the tests append group and model, as in "/7/11" for model 11 of
        // group 7.
        return QStringLiteral("%1://%2/git/a/%3").arg(scheme, host, Account());
    }
    void SetOrigin(const QString& url)
    {
        // Git refuses to add a remote that exists already, so the old one goes first. The result
        // is ignored, since on the first call there is none.
        m_copy->Repo().RemoveRemote(L"origin");
        ASSERT_EQ(m_copy->Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0);
    }
    // Runs call; the text of the message box it shows meanwhile ("" when none), answered with
    // button.
    static QString MessageOf(const std::function<void()>& call,
                             QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        // The slot may wait for replies first (in local event loops): look until a box shows.
        QString text;
        // A message box blocks call() in its own event loop, and the timer keeps firing there.
        // Once a box is answered the polling ends, so a second box in the same call would wait
        // forever.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Another kind of modal window, or none yet, is left alone until the next tick.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll.stop();
                // Read before the click, which lets the slot go on and may destroy the box.
                text = box->windowTitle() + " | " + box->text();
                // The box must have this button, since button() returns null for one it lacks.
                box->button(button)->click();
            }
        });
        poll.start();
        call();
        return text;
    }

    // Members are destroyed in reverse order, so the document goes before the copy whose database
    // it uses, and the directory goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::AccessManager> m_access;
    std::unique_ptr<ymrtest::ModelCopy> m_copy;
    std::unique_ptr<kvo::KvoDocument> m_document;
    kvo::KvoApplication m_app;
    kvo::KvoMainWindow m_window;
    kvo::ModelManager m_manager;
};

TEST_F(OpenModel, ProposalRowsMergeLocalAndOnlineProposals)
{
    // Harbour (model 11) has "night" and "winter" online; the copy has "master" and "night".
    SetOrigin(ServiceUrl(Server().Host()) + "/7/11");
    QList<ProposalItemData> rows;
    rows.append(ProposalItemData{false, false, "kept", "", ""});
    ASSERT_TRUE(m_manager.GetAllProposalInfo(m_document.get(), rows));
    // The row already there plus "master", "night" and "winter": a proposal known on both sides
    // gets one row, not two.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].name, "kept") << "rows are appended";

    EXPECT_EQ(rows[1].name, "master");
    // A proposal that exists only locally has something to send and nothing to fetch; "winter"
    // below is the opposite case.
    EXPECT_EQ(rows[1].onlineDate, "Not published");
    EXPECT_TRUE(rows[1].localChanged);
    EXPECT_FALSE(rows[1].remoteChanged);
    EXPECT_FALSE(rows[1].localDate.isEmpty());

    // Published online, but its local commits never reached the service; the service holds no
    // repository of the fixture's model, so whether it has updates cannot be told: it counts as
    // having some.
    EXPECT_EQ(rows[2].name, "night");
    EXPECT_NE(rows[2].onlineDate, "Not published");
    EXPECT_TRUE(rows[2].localChanged);
    EXPECT_TRUE(rows[2].remoteChanged);

    EXPECT_EQ(rows[3].name, "winter");
    EXPECT_EQ(rows[3].localDate, "Not local");
    EXPECT_TRUE(rows[3].remoteChanged);
    EXPECT_FALSE(rows[3].localChanged);

    QList<ProposalItemData> none;
    // No document is not an error: the call succeeds and adds nothing, unlike an origin that finds
    // no account.
    EXPECT_TRUE(m_manager.GetAllProposalInfo(nullptr, none));
    EXPECT_TRUE(none.isEmpty());
}

// The access (and with it the account's credentials) is handed out only for the service itself.
TEST_F(OpenModel, OnlyAnOriginOfTheServiceFindsItsAccount)
{
    const QString host = Server().Host();
    // The host text has the form name:port, so localhost:8443 becomes localhost:8444.
    const QString otherPort =
        host.section(':', 0, 0) + ":" + QString::number(host.section(':', 1).toInt() + 1);
    // Each refused origin departs from the accepted one in scheme, port, host or account, so a
    // check that skipped one of them would let its case through.
    const struct
    {
        const char* name;
        QString origin;
        bool found;
    } cases[] = {
        {"the service", ServiceUrl(host) + "/7/11", true},
        {"plain http to the service's port", ServiceUrl(host, "http") + "/7/11", false},
        {"another port", ServiceUrl(otherPort) + "/7/11", false},
        {"another host", ServiceUrl("nimbra.evil.example") + "/7/11", false},
        {"another account", QStringLiteral("https://%1/git/a/%2/7/11").arg(host, QString(32, 'e')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetOrigin(c.origin);
        // New in each round, so an empty account id shows that a refused origin filled in nothing.
        kvo::AccessInfo access;
        EXPECT_EQ(m_manager.GetModelService(&m_copy->Repo(), access), c.found);
        EXPECT_EQ(access.GetAccountId(), c.found ? Account() : QString());
    }
    // The proposal table asks no other service either.
    QList<ProposalItemData> rows;
    // The origin is still that of the last case, the unknown account.
    EXPECT_FALSE(m_manager.GetAllProposalInfo(m_document.get(), rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(OpenModel, SynchronizeOpensTheDialogForTheModelsAccountOrSaysWhyNot)
{
    kvo::ModelInfo shown;
    kvo::GroupUserInfo member;
    // Stands in for the dialog and keeps what it was given. It returns a null difference, as if
    // there were nothing to undo.
    ModelManagerHooks::SetSynchronizeDialog([&](kvo::KvoDocument*, const kvo::AccessInfo&,
                                                const kvo::ModelInfo& model, const kvo::AccountUserInfo&,
                                                const kvo::GroupUserInfo& m) {
        shown = model;
        member = m;
        return std::shared_ptr<kvo::DiffStat>();
    });
    bool pending = false;
    int diffs = 0;
    int refreshes = 0;
    // Reads the flag by reference, so the test can switch it between two calls of the slot.
    ModelManagerHooks::SetPendingRefresh([&] { return pending; });
    ModelManagerHooks::SetProcessUndoDiff(
        [&](kvo::KvoDocument*, const std::shared_ptr<kvo::DiffStat>&) { ++diffs; });
    kvo::ManagerHooks::SetRefreshStartPage([&] { ++refreshes; });

    // The repository has no origin at this point, so no account can be found and the dialog must
    // not open.
    EXPECT_EQ(MessageOf([&] { m_manager.OnSynchronizeModel(); }),
              "Synchronize Model Failed | Details:\nZenolith Velmora cannot get the account information "
              "associated with model \"Town\".");
    EXPECT_EQ(shown.GetModelId(), 0);

    SetOrigin(ServiceUrl(Server().Host()) + "/7/11");
    // The role handed to the dialog has to be that of the signed-in user in the model's group.
    Become("author.abe");
    m_manager.OnSynchronizeModel();
    EXPECT_EQ(shown.GetModelName(), "Harbour");
    EXPECT_EQ(member.GetGroupUserRole(), "Author");
    // Neither counter ever goes down, so a sum of zero means that both are zero.
    EXPECT_EQ(diffs + refreshes, 0) << "nothing pending, nothing to refresh";
    pending = true;
    m_manager.OnSynchronizeModel();
    // The pending flag alone brings this about; the difference returned by the dialog is null here
    // as well.
    EXPECT_EQ(diffs, 1);
    EXPECT_EQ(refreshes, 1);

    // Not interactive: nothing at all.
    kvo::ManagerHooks::SetInteractive([] { return false; });
    // Still holds Harbour from the calls above; without clearing it the check for 0 could not tell
    // whether the dialog opened.
    shown = kvo::ModelInfo();
    m_manager.OnSynchronizeModel();
    EXPECT_EQ(shown.GetModelId(), 0);
}

TEST_F(OpenModel, DisconnectingAsksFirst)
{
    SetOrigin(ServiceUrl(Server().Host()) + "/7/11");
    // Answering No must leave the origin alone. The question names the local model and then the
    // online group and account.
    EXPECT_EQ(MessageOf([&] { m_manager.OnResetModelPublishStatus(); }, QMessageBox::No),
              "Disconnect | If you disconnect your local version of \"Town\" from the one in \"Planning@Test "
              "Town\" you will no longer be able to synchronize with the online version. Continue?");
    EXPECT_TRUE(m_copy->Repo().HasOrigin());
    // Disconnecting means removing the "origin" remote; the text was checked above and is dropped
    // here.
    MessageOf([&] { m_manager.OnResetModelPublishStatus(); }, QMessageBox::Yes);
    EXPECT_FALSE(m_copy->Repo().HasOrigin());

    // An upgraded model is disconnected without a question.
    SetOrigin(ServiceUrl(Server().Host()) + "/7/11");
    // An empty text means that no message box appeared during the call.
    EXPECT_EQ(MessageOf([&] { m_manager.OnModelUpgraded(m_document.get()); }), "");
    EXPECT_FALSE(m_copy->Repo().HasOrigin());
}

TEST_F(OpenModel, OnlineModelsOpenForTheGivenGroupOrThePreferencesGroup)
{
    kvo::UserPreferenceInfo preference;
    kvo::AccessInfo preferred = Access(8);
    preference.SetDefaultGroup(preferred);
    // The hook keeps a copy, so the default group has to be set before this line.
    kvo::ManagerHooks::SetUserPreference([preference] { return preference; });
    QList<int> groups;
    ModelManagerHooks::SetManageModelsDialog(
        [&](const kvo::AccessInfo& group) { groups << group.GetGroupId(); });
    m_manager.OnManageModels(Access(7));
    m_manager.OnManageModels();
    // A group id of 0 counts as no group given. The three calls thus open 7 as asked, then 8 and 8
    // from the preference.
    m_manager.OnManageModels(Access(0));
    EXPECT_EQ(groups, QList<int>({7, 8, 8}));
}

} // namespace
