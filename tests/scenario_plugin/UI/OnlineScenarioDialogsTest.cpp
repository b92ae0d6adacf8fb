// The online scenario manager and the publish dialog against nimbra-local: the group's list in
// the table, removal after a question, the error line when no group can be chosen, and a publish
// that saves the description first and shows the links when done.

#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioService.h"
#include "scenario_plugin/UI/PublishScenarioDialog.h"
#include "scenario_plugin/UI/ScenarioManagerDialog.h"
#include "scenario_plugin/UI/UploadFinishedDialog.h"

#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include "YMR_Framework/KvoApplication.h"
#include "support/AdministrationServer.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ZipPackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kvo::Scenario;
using ymrtest::MessageBoxAnswerer;

class OnlineScenarioDialogs : public ymrtest::AdministrationServer
{
protected:
    void SetUp() override
    {
        AdministrationServer::SetUp();
        become("publisher.pia");
        Scenario::setPublisher(
            [this](const Scenario&, const Scenario::PublishRequest& request, std::wstring& path) {
                const QString file = QString::fromStdWString(request.workFolder) + "/" +
                                     QString::fromStdWString(request.name) + ".zip";
                ++m_builds;
                if (!ymrtest::writePackage(file, {{"scenario.json", "{}"}})) {
                    return Scenario::Failed;
                }
                path = file.toStdWString();
                return Scenario::Succeeded;
            });
    }
    void TearDown() override
    {
        Scenario::setPublisher(nullptr);
        kvo::ServiceHooks::SetCurrentAccess(nullptr);
        AdministrationServer::TearDown();
    }
    void become(const char* login)
    {
        SignInAs(QString::fromLatin1(login));
        const kvo::AccessInfo account = Access();
        kvo::ServiceHooks::SetCurrentAccess([account] { return account; });
    }
    void upload(const QString& name)
    {
        Scenario scenario;
        ASSERT_TRUE(kvo::ScenarioService::uploadScenario(&scenario, name, Access(7), false, nullptr));
    }
    static QStringList column(const QTableWidget& table, int column)
    {
        QStringList out;
        for (int row = 0; row < table.rowCount(); ++row) {
            out << table.item(row, column)->text();
        }
        return out;
    }

    kvo::KvoApplication m_app;
    int m_builds = 0;
};

TEST_F(OnlineScenarioDialogs, ListsTheGroupAndRemovesAfterAYes)
{
    upload("Dock Walk");
    upload("Bridge");
    MessageBoxAnswerer boxes([](const QMessageBox&) { return QMessageBox::No; });
    kvo::ScenarioManagerDialog dialog;
    const QTableWidget& table = *dialog.form().twScenarios;
    ASSERT_EQ(7, dialog.access().GetGroupId());
    EXPECT_FALSE(table.isHidden());
    EXPECT_TRUE(dialog.errorLine()->isHidden());
    const QStringList names = column(table, 0);
    ASSERT_TRUE(names.contains("Dock Walk") && names.contains("Bridge")) << names.join(',').toStdString();
    const int row = names.indexOf("Dock Walk");
    EXPECT_EQ("publisher.pia", table.item(row, 4)->text());
    EXPECT_EQ(Qt::ItemIsEnabled, table.item(row, 2)->flags())
        << "the public flag is not the user's to toggle";
    auto* share = qobject_cast<QLabel*>(table.cellWidget(row, 6));
    ASSERT_TRUE(share);
    EXPECT_EQ(kvo::ScenarioManagerDialog::buildShareLinks(dialog.access(), "Dock Walk"), share->text());
    EXPECT_TRUE(share->text().contains("Dock%20Walk"));

    // Only the Remove column acts, and only after a Yes.
    const int rows = table.rowCount();
    emit dialog.form().twScenarios->cellClicked(row, 0);
    EXPECT_TRUE(boxes.seen().isEmpty());
    emit dialog.form().twScenarios->cellClicked(row, 5);
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_EQ(
        "Delete Scenario|Do you really want to delete the scenario 'Dock Walk' from the account 'Test Town'?",
        boxes.seen()[0]);
    EXPECT_EQ(rows, table.rowCount());
    boxes.setAnswer([](const QMessageBox&) { return QMessageBox::Yes; });
    emit dialog.form().twScenarios->cellClicked(row, 5);
    EXPECT_EQ(rows - 1, table.rowCount());
    EXPECT_FALSE(column(table, 0).contains("Dock Walk"));
    QList<kvo::ScenarioData> online;
    ASSERT_TRUE(kvo::ScenarioService::getScenarios(online, QString(), Access(7), nullptr));
    for (const kvo::ScenarioData& data : online) {
        EXPECT_NE("Dock Walk", data.name);
    }
}

TEST_F(OnlineScenarioDialogs, WithoutGroupsTheErrorLineSaysSo)
{
    become("outsider.olga");
    MessageBoxAnswerer boxes;
    kvo::ScenarioManagerDialog dialog;
    EXPECT_TRUE(dialog.form().twScenarios->isHidden());
    EXPECT_FALSE(dialog.errorLine()->isHidden());
    QStringList texts;
    for (const QLabel* label : dialog.errorLine()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Unable to list scenarios.\n\nNo groups found."))
        << texts.join('|').toStdString();
    EXPECT_EQ(0, dialog.form().cbGroups->count());
}

TEST_F(OnlineScenarioDialogs, GroupsWithoutAPreviousOrLastUsedOneStillList)
{
    // pia's preference names no last used group: the chooser keeps the group it starts with.
    MessageBoxAnswerer boxes;
    kvo::ScenarioManagerDialog dialog;
    EXPECT_FALSE(dialog.form().twScenarios->isHidden());
    EXPECT_TRUE(dialog.errorLine()->isHidden());
    EXPECT_GT(dialog.form().cbGroups->count(), 0);
}

TEST_F(OnlineScenarioDialogs, PublishSavesTheDescriptionFirstAndShowsTheLinks)
{
    Scenario scenario;
    scenario.setDescription(L"old");
    MessageBoxAnswerer boxes;
    kvo::PublishScenarioDialog dialog(&scenario, "Quay", nullptr);
    const auto& f = dialog.form();
    EXPECT_EQ("Quay", f.tlName->text());
    EXPECT_EQ("old", f.pteDescription->toPlainText());
    ASSERT_TRUE(f.pbPublish->isEnabled());
    const int planning = f.cbPublishTo->findText("Planning", Qt::MatchStartsWith);
    ASSERT_GE(planning, 0);
    f.cbPublishTo->setCurrentIndex(planning);
    f.pteDescription->setPlainText("new words");
    f.chbPublic->setChecked(true);

    QString finishedLinks;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* finished = qobject_cast<kvo::UploadFinishedDialog*>(QApplication::activeModalWidget())) {
            finishedLinks = finished->form().tlLinks->text();
            finished->close();
        }
    });
    closer.start();
    f.pbPublish->click();
    EXPECT_EQ(L"new words", scenario.getDescription());
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_TRUE(finishedLinks.contains("Quay")) << finishedLinks.toStdString();
    EXPECT_EQ(1, m_builds);
    QList<kvo::ScenarioData> online;
    ASSERT_TRUE(kvo::ScenarioService::getScenarios(online, "Quay", Access(7), nullptr));
    ASSERT_EQ(1, online.size());
    EXPECT_TRUE(online[0].isPublic);
}

TEST_F(OnlineScenarioDialogs, AFailedPublishKeepsTheDialogAndWithoutGroupsNothingPublishes)
{
    Scenario scenario;
    MessageBoxAnswerer boxes;
    {
        kvo::PublishScenarioDialog dialog(&scenario, "Quay Two", nullptr);
        const int planning = dialog.form().cbPublishTo->findText("Planning", Qt::MatchStartsWith);
        ASSERT_GE(planning, 0);
        dialog.form().cbPublishTo->setCurrentIndex(planning);
        dialog.form().pteDescription->setPlainText("kept");
        Server().AddFault({{"Method", "PUT"}, {"Path", "/api/*"}, {"Status", 503}, {"Body", "busy"}});
        dialog.form().pbPublish->click();
        Server().ClearFaults();
        EXPECT_NE(QDialog::Accepted, dialog.result());
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_EQ(L"kept", scenario.getDescription()) << "the description is kept although the upload failed";
        ASSERT_EQ(1, boxes.seen().size());
        EXPECT_TRUE(boxes.seen()[0].startsWith("Publish Scenario Failed|"));
    }
    become("outsider.olga");
    kvo::PublishScenarioDialog none(&scenario, "Quay Two", nullptr);
    EXPECT_EQ(0, none.form().cbPublishTo->count());
    EXPECT_FALSE(none.form().pbPublish->isEnabled());
}

} // namespace
