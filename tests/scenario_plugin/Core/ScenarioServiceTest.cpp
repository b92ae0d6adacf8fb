// The scenario service calls against nimbra-local: uploads (new name, replace answered Yes and
// No, a full account, a dropped connection), listings with and without a filter, removal, and
// failures that start inside the worker.

#include "scenario_plugin/Core/ScenarioService.h"

#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"
#include "support/AdministrationServer.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kvo::Scenario;
using kvo::ScenarioData;
using kvo::ScenarioService;
using ymrtest::MessageBoxAnswerer;

// Fixture that runs the real ScenarioService calls against the test server but swaps the package
// build for a small fake one. A test steers that build through m_buildResult, m_buildWhy and
// m_extraEntry before it uploads, and afterwards reads m_builds and m_workFolder to see whether
// the build ran and what became of its folder.
class ScenarioServiceTest : public ymrtest::AdministrationServer
{
protected:
    // The log is cleared after the sign-in, so that a test which counts requests starts from an
    // empty log.
    void SetUp() override
    {
        AdministrationServer::SetUp();
        SignInAs(QStringLiteral("publisher.pia"));
        Server().ClearLog();
        // The publisher is registered on the Scenario class, not on m_scenario, and it captures
        // this. It therefore has to be taken out again in TearDown.
        Scenario::setPublisher([this](const Scenario& scenario, const Scenario::PublishRequest& request,
                                      std::wstring& packagePath) {
            ++m_builds;
            // Noted before the build can fail, so that a test can check the folder's removal after
            // failed and cancelled builds too.
            m_workFolder = QString::fromStdWString(request.workFolder);
            if (m_buildResult != Scenario::Succeeded) {
                // The upload's message box is expected to repeat a reason logged here. With an
                // empty m_buildWhy nothing is logged and the box falls back to its general text.
                if (!m_buildWhy.empty()) {
                    KVO_LOG_ERROR("Core\\Scenario", m_buildWhy);
                }
                return m_buildResult;
            }
            // The package takes the scenario's name: for "Harbour Walk" it is "Harbour Walk.zip"
            // in the work folder.
            const QString path =
                m_workFolder + QLatin1Char('/') + QString::fromStdWString(request.name) + ".zip";
            const QByteArray description = QString::fromStdWString(scenario.getDescription()).toUtf8();
            QList<QPair<QByteArray, QByteArray>> entries = {
                {"scenario.json", "{\"Description\": \"" + description + "\"}"},
                {"html/index.html", "<html/>"}};
            if (!m_extraEntry.isEmpty()) {
                entries.append({m_extraEntry, "x"});
            }
            if (!ymrtest::writePackage(path, entries)) {
                return Scenario::Failed;
            }
            // Set only once the package is written; the failing paths above leave the caller's
            // string untouched.
            packagePath = path.toStdWString();
            return Scenario::Succeeded;
        });
        // Lets the service show its boxes, which MessageBoxAnswerer then answers and records.
        // WithoutAUserQuestionsAreAnsweredNo switches this off again.
        m_app.SetInteractive(true);
    }
    void TearDown() override
    {
        // Unregistered while the fixture still exists, because the lambda would otherwise outlive
        // the object it points to.
        Scenario::setPublisher(nullptr);
        AdministrationServer::TearDown();
    }
    // Names as the service lists them for one group. A failed listing is recorded as a test
    // failure, but the test goes on with whatever names came back, so an expectation that a name
    // is absent counts only together with that check.
    QStringList listedNames(const QString& filter = QString(), int groupId = 7)
    {
        QList<ScenarioData> list;
        EXPECT_TRUE(ScenarioService::getScenarios(list, filter, Access(groupId), nullptr));
        QStringList names;
        for (const ScenarioData& data : list) {
            names << data.name;
        }
        return names;
    }
    // Counts the logged requests with this HTTP method by adding up the comparison results, each 0
    // or 1. The count covers what the log holds, so call ClearLog first to limit it to one step.
    int requests(const char* method) const
    {
        int count = 0;
        for (const QJsonValue& entry : Server().RequestLog()) {
            count += entry.toObject().value(QStringLiteral("Method")).toString() == QLatin1String(method);
        }
        return count;
    }

    kvo::KvoApplication m_app;
    Scenario m_scenario;
    // Calls of the fake publisher, failed ones included. GoogleTest creates a new fixture for each
    // test, so it starts at 0 every time.
    int m_builds = 0;
    // Any value but Succeeded ends the fake build before it writes a package.
    Scenario::StatusResult m_buildResult = Scenario::Succeeded;
    std::wstring m_buildWhy; // logged by a build that does not succeed
    // Folder of the latest build; empty until a build has run.
    QString m_workFolder;
    // Name of one more package entry, or empty for none. It lets a test put a path of its choice
    // into an otherwise ordinary package.
    QByteArray m_extraEntry;
};

TEST_F(ScenarioServiceTest, UploadNewThenReplaceOnlyWhenAnsweredYes)
{
    // A folder of the scenario's name in the temporary folder is somebody else's: it stays.
    const QString foreign = QDir(QString::fromStdWString(kvo::File::TempPath())).filePath("Harbour Walk");
    ASSERT_TRUE(QDir().mkpath(foreign));
    // No is the answer from the start, yet the first upload must succeed without asking, since the
    // name is still free.
    MessageBoxAnswerer boxes([](const QMessageBox&) { return QMessageBox::No; });
    m_scenario.setDescription(L"first");

    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Harbour Walk", Access(7), true, nullptr));
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
    EXPECT_EQ(1, m_builds);
    // The upload clears away its own work folder but not the folder of the same name made above.
    EXPECT_FALSE(QFile::exists(m_workFolder));
    EXPECT_TRUE(QFile::exists(foreign));
    QDir(foreign).removeRecursively();

    QList<ScenarioData> list;
    ASSERT_TRUE(ScenarioService::getScenarios(list, QString(), Access(7), nullptr));
    ASSERT_EQ(1, list.size());
    EXPECT_EQ("Harbour Walk", list[0].name);
    EXPECT_TRUE(list[0].isPublic);
    EXPECT_EQ(7, list[0].groupId);
    EXPECT_EQ(QString::fromLatin1(AccountId()), list[0].accountId);
    EXPECT_EQ("publisher.pia", list[0].modificationAuthor);
    EXPECT_GT(list[0].size, 0);
    EXPECT_FALSE(list[0].modificationDate.isEmpty());

    // The name is online: No leaves it as it is and builds nothing.
    Server().ClearLog();
    // The flag after the access is the public one: true in the first upload, false from here on.
    ASSERT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Harbour Walk", Access(7), false, nullptr));
    ASSERT_EQ(1, boxes.seen().size());
    // A recorded box reads as title, a bar, then the text.
    EXPECT_EQ("Scenario Exists|A scenario with the name 'Harbour Walk' already exists on the account 'Test "
              "Town'.\n\nDo you want to replace it?",
              boxes.seen()[0]);
    EXPECT_EQ(1, m_builds);
    EXPECT_EQ(0, requests("PUT"));

    // Yes replaces it, private now.
    boxes.clear();
    boxes.setAnswer([](const QMessageBox&) { return QMessageBox::Yes; });
    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Harbour Walk", Access(7), false, nullptr));
    EXPECT_EQ(1, boxes.seen().size());
    // One build for the first upload and one for this one; the upload answered No added none.
    EXPECT_EQ(2, m_builds);
    // Emptied so that the size below cannot include the entry of the first listing.
    list.clear();
    ASSERT_TRUE(ScenarioService::getScenarios(list, QString(), Access(7), nullptr));
    // Still one entry: the replacement took the place of the old scenario instead of standing
    // beside it.
    ASSERT_EQ(1, list.size());
    EXPECT_FALSE(list[0].isPublic);
}

TEST_F(ScenarioServiceTest, FullAccountAndRefusedUploads)
{
    MessageBoxAnswerer boxes;
    SignInAs(QStringLiteral("admin.ann"));
    ASSERT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Archive Walk", Access(9, FullAccountId()),
                                                 false, nullptr));
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_EQ("Publish Scenario Failed|You cannot publish to this account because it is full. Delete some "
              "online content to create space.",
              boxes.seen()[0]);
    EXPECT_FALSE(QFile::exists(m_workFolder));

    // Readers may list but not upload: the service's refusal in rule D's words.
    boxes.clear();
    SignInAs(QStringLiteral("reader.rob"));
    ASSERT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Robs", Access(7), false, nullptr));
    ASSERT_EQ(1, boxes.seen().size());
    // Only the beginning is compared, because the rest is the service's own wording.
    EXPECT_TRUE(boxes.seen()[0].startsWith("Publish Scenario Failed|Service error: "))
        << boxes.seen()[0].toStdString();

    // A package that could not be built: its own message and nothing sent; a cancelled build
    // ends silently. Either way the work folder goes.
    SignInAs(QStringLiteral("publisher.pia"));
    // Each row sets what the fake build returns and logs, and lists the boxes expected for it. For
    // a cancelled build that list is empty, so even one box would fail the row.
    const struct
    {
        Scenario::StatusResult result;
        const wchar_t* why; // what the build logs
        QStringList boxes;
    } builds[] = {
        {Scenario::Failed,
         L"",
         {"Publish Scenario Failed|The scenario package could not be created. Please check the log file for "
          "detailed information."}},
        // The reason the build gave, such as a tour that the package would lack, is the box's.
        {Scenario::Failed,
         L"The scenario's storyboard 2 is not in the document's timeline.",
         {"Publish Scenario Failed|The scenario package could not be created:\n\nThe scenario's storyboard 2 "
          "is not in the document's timeline."}},
        {Scenario::Cancelled, L"", {}},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(build.result);
        boxes.clear();
        // Cleared for each row, so that the PUT count below belongs to this upload alone.
        Server().ClearLog();
        m_buildResult = build.result;
        m_buildWhy = build.why;
        EXPECT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Broken", Access(7), false, nullptr));
        EXPECT_EQ(build.boxes, boxes.seen());
        EXPECT_EQ(0, requests("PUT"));
        EXPECT_FALSE(QFile::exists(m_workFolder));
    }
}

TEST_F(ScenarioServiceTest, PackagesWithEntriesOutsideTheirFolderAreRefused)
{
    MessageBoxAnswerer boxes;
    // A path that climbs at once, an absolute one, one that climbs midway (a/../../b goes into a,
    // back out, then above the folder), a drive path, and one with backslashes. The last would
    // resolve to plain b, but it is refused as well.
    for (const char* entry : {"../escape.txt", "/etc/x", "a/../../b", "c:\\x", "a\\..\\b"}) {
        SCOPED_TRACE(entry);
        boxes.clear();
        m_extraEntry = entry;
        EXPECT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Escape", Access(7), false, nullptr));
        ASSERT_EQ(1, boxes.seen().size());
        EXPECT_TRUE(boxes.seen()[0].contains("entry outside its folder")) << boxes.seen()[0].toStdString();
    }
    EXPECT_FALSE(listedNames().contains("Escape"));
    // An ordinary nested entry goes through under the same scenario name, which shows that the
    // refusals came from the paths and not from having an extra entry.
    m_extraEntry = "tiles/0/0.dds";
    EXPECT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Escape", Access(7), false, nullptr));
}

TEST_F(ScenarioServiceTest, AClosedConnectionIsNoUpload)
{
    MessageBoxAnswerer boxes;
    // Only PUT is dropped. The listing that an upload makes first is a POST and still gets its
    // answer, so the failure falls on the sending of the package.
    Server().AddFault({{"Method", "PUT"}, {"Path", "/api/*"}, {"Drop", true}});
    EXPECT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Dropped", Access(7), false, nullptr));
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Publish Scenario Failed|")) << boxes.seen()[0].toStdString();
    EXPECT_TRUE(boxes.seen()[0].contains("Connection closed")) << boxes.seen()[0].toStdString();
    Server().ClearFaults();
    // The broken transfer must not leave a scenario behind on the account.
    EXPECT_FALSE(listedNames().contains("Dropped"));
}

TEST_F(ScenarioServiceTest, ListingFilterAndExactNames)
{
    MessageBoxAnswerer boxes;
    // Names that differ only in case are separate scenarios: uploading "plan" after "Plan" raises
    // no question to replace, as the check for boxes at the end confirms.
    for (const char* name : {"Plan", "plan", "Plan B"}) {
        ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, name, Access(7), false, nullptr)) << name;
    }
    const QStringList all = listedNames();
    for (const char* name : {"Plan", "plan", "Plan B"}) {
        EXPECT_TRUE(all.contains(name)) << name;
    }
    // The filter matches the whole name, case included. "plan" brings back neither "Plan" nor
    // "Plan B".
    EXPECT_EQ(QStringList({"Plan B"}), listedNames("Plan B"));
    EXPECT_EQ(QStringList({"plan"}), listedNames("plan"));
    // Starts as the opposite of the expected answer, so the call has to write it. The return value
    // says only that the query worked; whether the name is there comes through this variable.
    bool exists = true;
    EXPECT_TRUE(ScenarioService::scenarioExists("PLAN", Access(7), exists, nullptr));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(ScenarioService::scenarioExists("plan", Access(7), exists, nullptr));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
}

// Names the service accepted from another client: listed, found and removable, although this
// client's own name rule would not let a user type them.
TEST_F(ScenarioServiceTest, ScenariosOfOtherClientsAreListedWhateverTheirNames)
{
    MessageBoxAnswerer boxes;
    QTemporaryDir dir;
    const QStringList names = {"Plan.v2", QString::fromUtf8("Z\xC3\xBCrich S\xC3\xBCd"), "Walk #3 (draft)"};
    for (const QString& name : names) {
        const QString package = dir.filePath(name + ".zip");
        ASSERT_TRUE(ymrtest::writePackage(package, {{"scenario.json", "{}"}}));
        // Running the operation directly goes round ScenarioService and its name rule. No name is
        // passed, so it comes from the file: "Plan.v2.zip" must be listed as "Plan.v2", losing
        // only the last suffix.
        kvo::OpAddGroupScenario add(package, false);
        add.Initialize(Access(7), true);
        ASSERT_TRUE(add.Execute()) << name.toStdString();
    }
    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Harbour", Access(7), false, nullptr));
    const QStringList listed = listedNames();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(listed.contains(name)) << listed.join('|').toStdString();
        bool exists = false;
        EXPECT_TRUE(ScenarioService::scenarioExists(name, Access(7), exists, nullptr));
        EXPECT_TRUE(exists);
    }
    EXPECT_TRUE(listed.contains("Harbour"));
    // Two of the three are removed, so the listing below shows both that they went and that the
    // others stayed.
    EXPECT_TRUE(ScenarioService::removeScenario(names[1], Access(7), nullptr));
    EXPECT_TRUE(ScenarioService::removeScenario(names[0], Access(7), nullptr));
    const QStringList left = listedNames();
    EXPECT_FALSE(left.contains(names[0]) || left.contains(names[1])) << left.join('|').toStdString();
    EXPECT_TRUE(left.contains(names[2]) && left.contains("Harbour")) << left.join('|').toStdString();
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();

    // A name that would not stay one segment of the request path is refused before it is sent.
    Server().ClearLog();
    // Dots would be resolved as path steps, an empty name leaves no segment, slashes could split
    // it, and the tab stands for control characters.
    for (const char* name : {"..", ".", "", "a/b", "a\\b", "tab\there"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        EXPECT_FALSE(ScenarioService::removeScenario(QString::fromUtf8(name), Access(7), nullptr));
        ASSERT_EQ(1, boxes.seen().size());
        EXPECT_TRUE(boxes.seen()[0].startsWith(
            QStringLiteral("Remove Scenario Failed|The scenario name '%1' cannot be used: ").arg(name)))
            << boxes.seen()[0].toStdString();
    }
    EXPECT_EQ(0, requests("DELETE"));
}

TEST_F(ScenarioServiceTest, RemoveAndItsFailures)
{
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Gone Soon", Access(7), false, nullptr));
    EXPECT_TRUE(ScenarioService::removeScenario("Gone Soon", Access(7), nullptr));
    EXPECT_FALSE(listedNames().contains("Gone Soon"));
    EXPECT_TRUE(boxes.seen().isEmpty());

    // Removing a name that is no longer there is reported as a failure with one box, not passed
    // over as already done.
    EXPECT_FALSE(ScenarioService::removeScenario("Gone Soon", Access(7), nullptr));
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Remove Scenario Failed|")) << boxes.seen()[0].toStdString();

    // A dropped connection is no removal.
    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Kept", Access(7), false, nullptr));
    // Limited to DELETE, so the upload before it and the listing after it are not what fails.
    Server().AddFault({{"Method", "DELETE"}, {"Path", "/api/*"}, {"Drop", true}});
    boxes.clear();
    EXPECT_FALSE(ScenarioService::removeScenario("Kept", Access(7), nullptr));
    EXPECT_EQ(1, boxes.seen().size());
    Server().ClearFaults();
    EXPECT_TRUE(listedNames().contains("Kept"));
}

TEST_F(ScenarioServiceTest, FailuresBeforeAndInsideTheWorker)
{
    MessageBoxAnswerer boxes;
    QList<ScenarioData> list;
    // Calls that must fail before anything reaches the server. Each gives one box, compared by its
    // beginning, and leaves the request log empty.
    struct Case
    {
        const char* what;
        std::function<bool()> call;
        const char* box;
    } cases[] = {
        {"no access",
         [&] { return ScenarioService::getScenarios(list, QString(), kvo::AccessInfo(), nullptr); },
         "Invalid Service|The current service info is invalid. Please login to a valid service before "
         "publishing "
         "a scenario."},
        // The operation refuses a group below 1 on the worker thread; the worker hands it back.
        {"no group", [&] { return ScenarioService::getScenarios(list, QString(), Access(0), nullptr); },
         "Getting Scenario List Failed|Service error: 4099 - The account group ID is invalid."},
        {"bad name", [&] { return ScenarioService::removeScenario("../x", Access(7), nullptr); },
         "Remove Scenario Failed|The scenario name '../x' cannot be used"},
        {"long name",
         [&] {
             // Too long a name is refused before the service is even asked whether it exists,
             // since the loop below expects no request at all, not even the listing.
             return ScenarioService::uploadScenario(&m_scenario, QString(64, 'x'), Access(7), false, nullptr);
         },
         "Publish Scenario Failed|The scenario name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        Server().ClearLog();
        EXPECT_FALSE(c.call());
        ASSERT_EQ(1, boxes.seen().size());
        EXPECT_TRUE(boxes.seen()[0].startsWith(c.box)) << boxes.seen()[0].toStdString();
        EXPECT_EQ(0, Server().RequestLog().size());
    }
    EXPECT_EQ(0, m_builds);

    // A listing that fails inside an upload: the listing's box, then the upload's.
    boxes.clear();
    // An upload first lists the account to see whether the name is taken, and that POST now fails.
    // The two boxes come in the order in which the calls give up, the inner one first.
    Server().AddFault({{"Method", "POST"}, {"Path", "/api/*"}, {"Status", 503}, {"Body", "busy"}});
    EXPECT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Any", Access(7), false, nullptr));
    ASSERT_EQ(2, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Getting Scenario List Failed|"));
    EXPECT_EQ("Publish Scenario Failed|The scenario list could not be obtained from the account 'Test Town'. "
              "Please check the log file for detailed information.",
              boxes.seen()[1]);

    // A reply that is no scenario list is a failure the user hears of, not an empty list.
    Server().ClearFaults();
    // Status 200 and valid JSON, so neither the transport nor the parser has anything to object
    // to; only the missing list can make the call fail.
    Server().AddFault({{"Method", "POST"},
                       {"Path", "/api/*"},
                       {"Status", 200},
                       {"ContentType", "application/json"},
                       {"Body", "{}"}});
    boxes.clear();
    list.clear();
    EXPECT_FALSE(ScenarioService::getScenarios(list, QString(), Access(7), nullptr));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(QStringList({"Getting Scenario List Failed|The service's answer is no scenario list."}),
              boxes.seen());
}

TEST_F(ScenarioServiceTest, WithoutAUserQuestionsAreAnsweredNo)
{
    // Overrides the fixture's setting. No MessageBoxAnswerer is set up here, so the question has
    // to be settled without a box.
    m_app.SetInteractive(false);
    ASSERT_TRUE(ScenarioService::uploadScenario(&m_scenario, "Unattended", Access(7), false, nullptr));
    // The name now exists, and the unattended answer No ends the upload before a second build, so
    // m_builds stays at 1.
    EXPECT_FALSE(ScenarioService::uploadScenario(&m_scenario, "Unattended", Access(7), false, nullptr));
    EXPECT_EQ(1, m_builds);
}

} // namespace
