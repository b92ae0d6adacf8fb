// The collaborate tab's ten commands: which are enabled for each sign-in and model state (real
// sign-ins, real model repositories), when the rules run, and where each command leads.

#include "service_plugin/Core/LoadedService.h"

#include "support/ModelCopy.h"

#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

#include <QAction>

namespace {

using ymrtest::LoadedService;

const QStringList kCommands = {"ID_Collaborate_LogIn",
                               "ID_Collaborate_LogOut",
                               "ID_Collaborate_Publish",
                               "ID_Collaborate_Sync",
                               "ID_Collaborate_ResetPublishStatus",
                               "ID_Collaborate_ManageAccounts",
                               "ID_Collaborate_ManageGroups",
                               "ID_Collaborate_ManageUsers",
                               "ID_Collaborate_GroupUsers",
                               "ID_Collaborate_Models"};

class RibbonCommands : public LoadedService
{
protected:
    enum class Model
    {
        None,
        Local,
        Online
    };

    void Open(Model state)
    {
        m_app->SetActiveDocument(nullptr);
        m_document.reset();
        m_copy.reset();
        if (state == Model::None) {
            return;
        }
        const QString folder = m_dir.filePath(state == Model::Local ? "local" : "online");
        ASSERT_TRUE(QDir().mkpath(folder));
        m_copy = std::make_unique<ymrtest::ModelCopy>(folder);
        ASSERT_TRUE(QFileInfo::exists(kvo::toQ(m_copy->path)) ? m_copy->Open() : m_copy->Create());
        m_copy->Repo().RemoveRemote(L"origin");
        if (state == Model::Online) {
            const QString origin = QStringLiteral("https://%1/git/a/%2/7/12").arg(Server().Host(), kAccount);
            ASSERT_EQ(m_copy->Repo().AddRemote(kvo::fromQ(origin).c_str(), L"origin"), 0);
        }
        m_document = std::make_unique<kvo::KvoDocument>("Town", kvo::toQ(m_copy->path));
        m_document->SetCityModel(std::make_unique<kvo::ModelCity>(
            std::shared_ptr<kvo::Database>(&m_copy->db, [](kvo::Database*) {})));
        m_app->SetActiveDocument(m_document.get());
    }
    // The enabled commands after the host updated the collaborate tab.
    QStringList Enabled()
    {
        emit m_window->UpdateTab("ID_Tab_Collaborate");
        QStringList enabled;
        for (const QString& id : kCommands) {
            if (m_window->FindCommand(id)->isEnabled()) {
                enabled << id.mid(QStringLiteral("ID_Collaborate_").size());
            }
        }
        return enabled;
    }
    void TearDown() override
    {
        kvo::ManagerHooks::SetRunDialog(nullptr);
        kvo::ModelManagerHooks::SetManageModelsDialog(nullptr);
        m_app->SetActiveDocument(nullptr);
        LoadedService::TearDown();
    }

    std::unique_ptr<ymrtest::ModelCopy> m_copy;
    std::unique_ptr<kvo::KvoDocument> m_document;
};

TEST_F(RibbonCommands, EnableRulesFollowSignInAndTheOpenModel)
{
    const QString account = "LogOut ManageAccounts ManageGroups ManageUsers GroupUsers Models";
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
            EXPECT_EQ(m_window->FindCommand("ID_Collaborate_LogOut")->text(),
                      QStringLiteral("&Logout ") + c.login);
        }
    }

    // An expired session: only the sign-in is offered again, whatever is open.
    Service().GetLoginManager().OnLoginExpired();
    EXPECT_EQ(Enabled().join(' '), "LogIn");
}

TEST_F(RibbonCommands, RulesRunWhenTheCollaborateTabUpdatesOnly)
{
    SignIn("ada.planner");
    QAction* login = m_window->FindCommand("ID_Collaborate_LogIn");
    QAction* groups = m_window->FindCommand("ID_Collaborate_ManageAccounts");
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
    QStringList opened;
    kvo::ManagerHooks::SetRunDialog(
        [&opened](kvo::ManagerHooks::Dialog dialog, const kvo::AccessInfo& group) {
            opened << QStringLiteral("%1@%2").arg(static_cast<int>(dialog)).arg(group.GetGroupId());
        });
    kvo::ModelManagerHooks::SetManageModelsDialog([&opened](const kvo::AccessInfo& group) {
        opened << QStringLiteral("models@%1").arg(group.GetGroupId());
    });
    const struct
    {
        const char* command;
        QString dialog;
    } cases[] = {
        {"ID_Collaborate_ManageAccounts", QString("%1@7").arg(int(kvo::ManagerHooks::Dialog::GroupDetail))},
        {"ID_Collaborate_ManageGroups", QString("%1@7").arg(int(kvo::ManagerHooks::Dialog::ManageGroups))},
        {"ID_Collaborate_GroupUsers", QString("%1@7").arg(int(kvo::ManagerHooks::Dialog::ManageGroupUsers))},
        {"ID_Collaborate_ManageUsers", QString("%1@7").arg(int(kvo::ManagerHooks::Dialog::ManageUsers))},
        {"ID_Collaborate_Models", "models@7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        opened.clear();
        m_window->FindCommand(c.command)->trigger();
        EXPECT_EQ(opened, QStringList(c.dialog));
    }
    m_app->SetInteractive(false);
}

} // namespace
