// The online scenario manager and the publish dialog against nimbra-local: the group's list in
// the table, removal after a question, the error line when no group can be chosen, a publish
// that saves the description first and shows the links when done, and what members wrote and
// what the service said shown as the text it is.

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
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>

namespace {

using kvo::Scenario;
using ymrtest::MessageBoxAnswerer;

// Signs in a publisher at a local service and replaces the building of packages with a tiny zip,
// so that uploads run through the real service calls without a model or a 3D view.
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
                // Counted before the file is written, so a failed build counts as well.
                ++m_builds;
                if (!ymrtest::writePackage(file, {{"scenario.json", "{}"}})) {
                    return Scenario::Failed;
                }
                path = file.toStdWString();
                return Scenario::Succeeded;
            });
    }
    // The publisher and the access hook are static, and the publisher captures this fixture. Both
    // must be cleared before the fixture goes, or a later caller would run a lambda whose object
    // no longer exists.
    void TearDown() override
    {
        Scenario::setPublisher(nullptr);
        kvo::ServiceHooks::SetCurrentAccess(nullptr);
        AdministrationServer::TearDown();
    }
    // Signs in and makes the account the current one for the dialogs. The access is copied into
    // the hook, so a dialog sees another user only after another call of this method.
    void become(const char* login)
    {
        SignInAs(QString::fromLatin1(login));
        const kvo::AccessInfo account = Access();
        kvo::ServiceHooks::SetCurrentAccess([account] { return account; });
    }
    // Puts an empty scenario into group 7 without a dialog. A failed ASSERT leaves just this
    // helper, so the calling test goes on and fails again at its own checks.
    void upload(const QString& name)
    {
        Scenario scenario;
        ASSERT_TRUE(kvo::ScenarioService::uploadScenario(&scenario, name, Access(7), false, nullptr));
    }
    // The texts come in the table's present row order, so an index in the list is a row number
    // until the table is sorted or filled again. Each row needs an item in that column, which
    // rules out columns that hold only cell widgets.
    static QStringList column(const QTableWidget& table, int column)
    {
        QStringList out;
        for (int row = 0; row < table.rowCount(); ++row) {
            out << table.item(row, column)->text();
        }
        return out;
    }

    kvo::KvoApplication m_app;
    // Counts the packages built in this test, those of upload() included.
    int m_builds = 0;
};

TEST_F(OnlineScenarioDialogs, ListsTheGroupAndRemovesAfterAYes)
{
    // The uploads come before the dialog, because the dialog fetches the list while it is being
    // constructed.
    upload("Dock Walk");
    upload("Bridge");
    // Starts with No, so that the first click on Remove has to leave everything as it was; the
    // answer is changed to Yes further down.
    MessageBoxAnswerer boxes([](const QMessageBox&) { return QMessageBox::No; });
    kvo::ScenarioManagerDialog dialog;
    const QTableWidget& table = *dialog.form().twScenarios;
    ASSERT_EQ(7, dialog.access().GetGroupId());
    EXPECT_FALSE(table.isHidden());
    EXPECT_TRUE(dialog.errorLine()->isHidden());
    const QStringList names = column(table, 0);
    ASSERT_TRUE(names.contains("Dock Walk") && names.contains("Bridge")) << names.join(',').toStdString();
    // The row is looked up by name, as the table's sorting decides where it stands.
    const int row = names.indexOf("Dock Walk");
    EXPECT_EQ("publisher.pia", table.item(row, 4)->text());
    // The flags are compared as a whole: besides not being checkable by the user, the cell is
    // neither editable nor selectable.
    EXPECT_EQ(Qt::ItemIsEnabled, table.item(row, 2)->flags())
        << "the public flag is not the user's to toggle";
    // The share links sit in a cell widget, so this column is read through the label and not
    // through a table item.
    auto* share = qobject_cast<QLabel*>(table.cellWidget(row, 6));
    ASSERT_TRUE(share);
    EXPECT_EQ(kvo::ScenarioManagerDialog::buildShareLinks(dialog.access(), "Dock Walk"), share->text());
    EXPECT_TRUE(share->text().contains("Dock%20Walk"));

    // Only the Remove column acts, and only after a Yes.
    const int rows = table.rowCount();
    // The signal is emitted directly, which stands for a click on the cell without depending on
    // the table's layout or on the dialog being visible.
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
    // The service is asked as well, since a row missing from the table does not prove that the
    // scenario was deleted.
    QList<kvo::ScenarioData> online;
    ASSERT_TRUE(kvo::ScenarioService::getScenarios(online, QString(), Access(7), nullptr));
    for (const kvo::ScenarioData& data : online) {
        EXPECT_NE("Dock Walk", data.name);
    }
}

// The group listing fails (olga is no user of the account): the error line gives the service's
// word for it. Before, it said "No groups found.", as if the listing had found none.
TEST_F(OnlineScenarioDialogs, AFailedGroupListingSaysWhyInTheErrorLine)
{
    // The account is changed before the dialog is made, since the groups are listed during
    // construction.
    become("outsider.olga");
    MessageBoxAnswerer boxes;
    kvo::ScenarioManagerDialog dialog;
    EXPECT_TRUE(dialog.form().twScenarios->isHidden());
    EXPECT_FALSE(dialog.errorLine()->isHidden());
    QStringList texts;
    // The texts of all labels inside the error line are gathered, so the check does not depend on
    // which of them carries the message.
    for (const QLabel* label : dialog.errorLine()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(
        texts.contains("Unable to list scenarios.\n\nYou are not a user of the account \"Test Town\"."))
        << texts.join('|').toStdString();
    EXPECT_EQ(0, dialog.form().cbGroups->count());
}

// A listing that fails must leave the table empty but sortable, and the same dialog must be able
// to recover from that state by a refresh.
TEST_F(OnlineScenarioDialogs, AFailedListingLeavesTheTableSortable)
{
    MessageBoxAnswerer boxes;
    // The groups list, the group's scenarios do not: the table's headers still sort.
    upload("Ferry Pier");
    // Drops what the upload may have shown, so that the count below covers the dialog's own
    // message boxes.
    boxes.clear();
    // The path pattern covers the scenarios of group 7 but not the list of groups. The dialog
    // therefore gets as far as choosing a group and fails at the step after that.
    Server().AddFault({{"Path", "/api/account/" + QString::fromLatin1(AccountId()) + "/group/7/scenario*"},
                       {"Status", 503},
                       {"Body", "busy"}});
    kvo::ScenarioManagerDialog dialog;
    // The fault can go as soon as the constructor returns, because the failing request has already
    // been made by then. The refresh below then reaches the service normally.
    Server().ClearFaults();
    ASSERT_EQ(1, boxes.seen().size()) << boxes.seen().join('\n').toStdString();
    EXPECT_TRUE(boxes.seen()[0].startsWith("Getting Scenario List Failed|")) << boxes.seen()[0].toStdString();
    EXPECT_EQ(0, dialog.form().twScenarios->rowCount());
    EXPECT_TRUE(dialog.form().twScenarios->isSortingEnabled());
    // Refreshed once the service answers again: the rows, still sortable.
    dialog.form().tbRefresh->click();
    // At least one row, for the scenario uploaded above; the group may hold others.
    EXPECT_GE(dialog.form().twScenarios->rowCount(), 1);
    EXPECT_TRUE(dialog.form().twScenarios->isSortingEnabled());
}

TEST_F(OnlineScenarioDialogs, GroupsWithoutAPreviousOrLastUsedOneStillList)
{
    // pia's preference names no last used group: the chooser keeps the group it starts with.
    MessageBoxAnswerer boxes;
    kvo::ScenarioManagerDialog dialog;
    // The dialog hides the table when the groups cannot be listed, so a visible table shows that
    // the missing preference was not treated as a failure.
    EXPECT_FALSE(dialog.form().twScenarios->isHidden());
    EXPECT_TRUE(dialog.errorLine()->isHidden());
    EXPECT_GT(dialog.form().cbGroups->count(), 0);
}

// Follows one publish from the click to the end: the description goes into the scenario, the
// package is built and uploaded, and the links appear in a second modal dialog, all before click()
// returns.
TEST_F(OnlineScenarioDialogs, PublishSavesTheDescriptionFirstAndShowsTheLinks)
{
    Scenario scenario;
    // The old text shows that the dialog starts with the scenario's own description, and makes the
    // later change visible.
    scenario.setDescription(L"old");
    MessageBoxAnswerer boxes;
    kvo::PublishScenarioDialog dialog(&scenario, "Quay", nullptr);
    const auto& f = dialog.form();
    EXPECT_EQ("Quay", f.tlName->text());
    EXPECT_EQ("old", f.pteDescription->toPlainText());
    ASSERT_TRUE(f.pbPublish->isEnabled());
    // The entry is matched by its beginning, and a result of -1 means that no entry fits. The
    // query at the end, made for group 7, shows that this is the group chosen here.
    const int planning = f.cbPublishTo->findText("Planning", Qt::MatchStartsWith);
    ASSERT_GE(planning, 0);
    f.cbPublishTo->setCurrentIndex(planning);
    f.pteDescription->setPlainText("new words");
    f.chbPublic->setChecked(true);

    QString finishedLinks;
    QTimer closer;
    closer.setInterval(5);
    // The finished dialog blocks inside the click below, so only something driven by the event
    // loop can close it. The links are read before closing, as the dialog may be gone once the
    // click returns.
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
    // One publish must build the package once; a second build would show up here.
    EXPECT_EQ(1, m_builds);
    QList<kvo::ScenarioData> online;
    ASSERT_TRUE(kvo::ScenarioService::getScenarios(online, "Quay", Access(7), nullptr));
    ASSERT_EQ(1, online.size());
    EXPECT_TRUE(online[0].isPublic);
}

// Covers a service that refuses the upload, and a user without groups to publish to. In the first
// case the dialog stays usable for another try; in the second, publishing is not offered at all.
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
        // Added after the dialog has loaded its groups, and limited to PUT, so that the upload is
        // what fails while requests with other methods still work.
        Server().AddFault({{"Method", "PUT"}, {"Path", "/api/*"}, {"Status", 503}, {"Body", "busy"}});
        dialog.form().pbPublish->click();
        Server().ClearFaults();
        // The click has returned, so the publish is over: the dialog must not count as accepted,
        // and must be enabled again.
        EXPECT_NE(QDialog::Accepted, dialog.result());
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_EQ(L"kept", scenario.getDescription()) << "the description is kept although the upload failed";
        ASSERT_EQ(1, boxes.seen().size());
        EXPECT_TRUE(boxes.seen()[0].startsWith("Publish Scenario Failed|"));
    }
    // The first dialog has been destroyed with its block, so the change of user concerns just the
    // dialog made next.
    become("outsider.olga");
    kvo::PublishScenarioDialog none(&scenario, "Quay Two", nullptr);
    EXPECT_EQ(0, none.form().cbPublishTo->count());
    EXPECT_FALSE(none.form().pbPublish->isEnabled());
}

// Texts a member may write or a service may send, each of which Qt would take for markup (or
// whose "&" a double escape would spoil).
const char* const kMemberTexts[] = {
    "<b>bold</b> harbour",
    "<img src=\"https://example.invalid/x.png\">",
    "<a href=\"https://example.invalid/\">link</a> & more",
    "A & B &amp; C",
    "&lt;tag&gt; as typed",
    "<i>two  blanks</i>\nand a second line",
};

// What a label, message box or tooltip shows of a text in the given format: rendered when it is
// rich text (for the automatic format: when Qt takes it for markup), else the text itself.
QString shownText(const QString& text, Qt::TextFormat format)
{
    // For example, "<b>bold</b> harbour" left unescaped in the automatic format is rendered to
    // "bold harbour", which differs from what was written and fails the caller's comparison. In
    // plain format the same text comes back unchanged.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) {
        return text;
    }
    QTextDocument document;
    // Reading the document back as plain text turns non-breaking blanks into ordinary ones and
    // line breaks into newlines. A text escaped that way for display can therefore still equal the
    // original.
    document.setHtml(text);
    return document.toPlainText();
}

// The scenario's description as another member's client left it on the service.
void setServiceDescription(const QString& stateDir, int groupId, const QString& name, const QString& text)
{
    // Writes straight into the service's database, past the client and the service's own handling,
    // so that the stored text is exactly the one given. The scenario must have been uploaded
    // before.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(stateDir).filePath("nimbra.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    // The service may be using the same database, so a lock is waited for up to five seconds
    // instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    // The texts are bound as parameters and not pasted into the statement, so their quotes and
    // markup reach the column unchanged.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "UPDATE scenarios SET description = ?1 WHERE group_id = ?2 AND name = ?3",
                                 -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    const QByteArray description = text.toUtf8(), scenario = name.toUtf8();
    // The length of -1 makes SQLite read up to the terminating zero, and SQLITE_TRANSIENT makes it
    // take its own copy of the bytes.
    sqlite3_bind_text(stmt, 1, description.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, groupId);
    sqlite3_bind_text(stmt, 3, scenario.constData(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
    // An UPDATE that matches no row also ends with SQLITE_DONE, so a wrong group or name would be
    // noticed only by this count.
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(OnlineScenarioDialogs, DescriptionTooltipsShowTheMembersTextAsWritten)
{
    QStringList names;
    for (const char* text : kMemberTexts) {
        // The number is taken before the name is added, so the names run from "Text 0" and
        // names[i] belongs to kMemberTexts[i].
        names << QStringLiteral("Text %1").arg(names.size());
        upload(names.back());
        setServiceDescription(Server().StateDir(), 7, names.back(), QString::fromUtf8(text));
    }
    upload("Without");
    MessageBoxAnswerer boxes;
    kvo::ScenarioManagerDialog dialog;
    const QTableWidget& table = *dialog.form().twScenarios;
    const QStringList listed = column(table, 0);
    for (int i = 0; i < names.size(); ++i) {
        const QString text = QString::fromUtf8(kMemberTexts[i]);
        SCOPED_TRACE(text.toStdString());
        const int row = listed.indexOf(names[i]);
        ASSERT_GE(row, 0);
        const QString tip = table.item(row, 0)->toolTip();
        // Qt guesses the format of a tooltip from its text, so the comparison is made on what that
        // guess would display and not on the raw string, which may be escaped.
        EXPECT_EQ(shownText(tip, Qt::AutoText), text) << tip.toStdString();
    }
    EXPECT_EQ(table.item(listed.indexOf("Without"), 0)->toolTip(), QString()) << "no description, no tooltip";
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// The service's word in a failure and a refused name reach a message box; the box shows them as
// written.
TEST_F(OnlineScenarioDialogs, MessageBoxesShowTheServicesAndMembersTextAsWritten)
{
    // Grows by one with each box shown, so its last entry belongs to the last entry of
    // boxes.seen().
    QList<Qt::TextFormat> formats;
    MessageBoxAnswerer boxes([&formats](const QMessageBox& box) {
        formats << box.textFormat();
        return QMessageBox::NoButton;
    });
    // A recorded box reads "title|text". Everything after the first bar is taken, so a bar inside
    // the message itself would be kept.
    auto lastShown = [&] {
        const QString seen = boxes.seen().isEmpty() ? QString() : boxes.seen().back();
        return shownText(seen.section('|', 1), formats.isEmpty() ? Qt::AutoText : formats.back());
    };
    for (const char* member : kMemberTexts) {
        const QString text = QString::fromUtf8(member);
        SCOPED_TRACE(text.toStdString());
        // Built as JSON and not by hand, so that the quotes and the newline in the texts are
        // escaped for transport and arrive as they were.
        const QJsonObject said{{"ErrorCode", 1234}, {"Message", text}};
        Server().AddFault({{"Method", "POST"},
                           {"Path", "/api/*"},
                           {"Status", 400},
                           {"ContentType", "application/json"},
                           {"Body", QString::fromUtf8(QJsonDocument(said).toJson())}});
        QList<kvo::ScenarioData> list;
        EXPECT_FALSE(kvo::ScenarioService::getScenarios(list, QString(), Access(7), nullptr));
        // Removed before the next call, so that the refusal below is due to the name, and so that
        // the next round meets just its own fault.
        Server().ClearFaults();
        EXPECT_TRUE(lastShown().endsWith(" - " + text)) << lastShown().toStdString();

        // A name that cannot address a scenario on the service, as a caller might pass it on.
        EXPECT_FALSE(kvo::ScenarioService::removeScenario("../" + text, Access(7), nullptr));
        EXPECT_TRUE(lastShown().startsWith("The scenario name '../" + text + "' cannot be used"))
            << lastShown().toStdString();
    }
    // Each text leads to two boxes, one for the failed listing and one for the refused name: 12
    // for the six texts.
    EXPECT_EQ(boxes.seen().size(), 2 * int(std::size(kMemberTexts)));
}

} // namespace
