#pragma once
// The service plug-in loaded into a host as ymr-host loads it (application object, main window
// with the start page, the host's resources), talking to the suite's nimbra-local on the start
// page fixture (tests/data/nimbra_local/startpage.json): ada.planner (Publisher of Planning, group
// 7, with seven dated models; Reader of group 8, whose name is markup), pat.pending (two pending
// invitations), rob.reader (Reader of Planning) and olga.outside (no group).

#include "support/NimbraLocal.h"
#include "support/SignOnState.h"

#include "service_plugin/Core/Service.h"
#include "service_plugin/Core/ZeroDocPage.h"

#include "WebServicesKit/WebServicesManager.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Git/GitEnvironment.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

extern "C" int YMR_PluginEntryPoint(unsigned int message);

namespace ymrtest {

inline QString StartPageFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/startpage.json");
}

class LoadedService : public NimbraLocalSuite<&StartPageFixture>
{
protected:
    static constexpr const char* kAccount = "0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_dir.isValid());
        // The host's resources as ymr-host installs them beside itself.
        const QString source = QStringLiteral(YMR_SOURCE_DIR "/host/resources");
        QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = m_dir.filePath("resources/" + QDir(source).relativeFilePath(file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            ASSERT_TRUE(QFile::copy(file, target));
        }
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        m_settings->setValue("ServiceHost", Server().Host());
        m_settings->setValue("ShowTestingMenu", true);
        m_settings->setValue("HelixidConsumerKey", "test-consumer");
        m_settings->setValue("HelixidConsumerSecret", "test-consumer-secret");
        m_app = std::make_unique<kvo::KvoApplication>();
        m_app->SetProductName("Zenolith Velmora");
        m_app->SetVersion("2013.2.1.3045");
        m_app->SetSettings(m_settings.get());
        m_app->SetInteractive(false);
        m_app->SetResourceFolder(m_dir.filePath("resources") + "/");
        m_window = std::make_unique<kvo::KvoMainWindow>();
        m_app->SetMainWindow(m_window.get());
        ASSERT_EQ(YMR_PluginEntryPoint(0), 0);
    }
    void TearDown() override
    {
        YMR_PluginEntryPoint(1);
        Quorvane::WebServices::WebServicesManager::GetInstance()->Logout();
        kvo::GitEnvironment::Clear();
    }

    static kvo::Service& Service() { return *kvo::Service::Instance(); }
    static kvo::ZeroDocPage& Page() { return Service().GetZeroDocPage(); }

    // Signs in without a dialog and waits until the start page has the model list of the
    // preference's group (or knows there is none).
    void SignIn(const QString& login)
    {
        QSignalSpy listed(&Page(), &kvo::ZeroDocPage::ModelListChanged);
        Service().GetLoginManager().SignIn(login, login + "!");
        ASSERT_TRUE(Service().GetLoginManager().IsLoginValid()) << login.toStdString();
        if (Page().GetListOperation().IsRunning() && listed.isEmpty()) {
            ASSERT_TRUE(listed.wait(15000)) << "the model list never arrived";
        }
    }
    // Picks the group as the page's select does and waits for its models.
    void PickGroup(int groupId)
    {
        QSignalSpy listed(&Page(), &kvo::ZeroDocPage::ModelListChanged);
        Page().OnUserGroupsChanged(groupId);
        ASSERT_TRUE(listed.wait(15000)) << "the model list never arrived";
    }
    QString Menu() { return Page().BuildServiceMenuHtml(); }
    // The collaborate tab's commands that are enabled now, without their "ID_Collaborate_" prefix,
    // in the order of the host's registration.
    QStringList EnabledCommands() const
    {
        static const QStringList commands = {"ID_Collaborate_LogIn",
                                             "ID_Collaborate_LogOut",
                                             "ID_Collaborate_Publish",
                                             "ID_Collaborate_Sync",
                                             "ID_Collaborate_ResetPublishStatus",
                                             "ID_Collaborate_ManageAccounts",
                                             "ID_Collaborate_ManageGroups",
                                             "ID_Collaborate_ManageUsers",
                                             "ID_Collaborate_GroupUsers",
                                             "ID_Collaborate_Models"};
        QStringList enabled;
        for (const QString& id : commands) {
            QAction* action = m_window->FindCommand(id);
            if (action && action->isEnabled()) {
                enabled << id.mid(QStringLiteral("ID_Collaborate_").size());
            }
        }
        return enabled;
    }

    QTemporaryDir m_dir;
    SignOnState m_signOn;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::KvoApplication> m_app;
    std::unique_ptr<kvo::KvoMainWindow> m_window;
};

} // namespace ymrtest
