// The runner of the built-in service test suite without a service: case descriptions, durations,
// counters, case numbers, the result files, the run set's rows and the suite's runs of test sets
// that pass, fail and throw, with the exact summary and log lines they leave.

#include "SuiteFixture.h"

#include "support/LogCapture.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include <QDate>
#include <QRegularExpression>

#include <tuple>

namespace {

using kvo::ServiceTestSuite;
using kvo::ServiceUnitTest;
using ymrtest::FakeSet;
using ymrtest::Outcome;

class RunnerTest : public ymrtest::SuiteFixture
{
};

TEST_F(RunnerTest, CaseDescriptionsByKey)
{
    const QString omega = QString::fromWCharArray(L"UnitTestModel\u03a9");
    const struct
    {
        const char* setId;
        const char* caseId;
        QString description;
    } cases[] = {
        {"TKQ-4439", "P01", "Undefined"}, // the notification tests have no entries
        {"TKQ-6146", "P01", ""},          // an entry of no kind, empty
        {"TKQ-4422", "R17",
         QString::fromWCharArray(
             L"Publish UnitTestModelOmega and UnitTestModel\u03a9 to UnitTestGroup\u03a9")},
        {"TKQ-4424", "C02", "Deletes model: " + omega},
        {"TKQ-4422", "R12", QString::fromWCharArray(L"Creates group: UnitTestGroup\u0394")},
        {"TKQ-4998", "P01", "I can download a model while no other clients are synchronizing raster data."},
        {"TKQ-5958", "N13",
         "As a Service user with admin role, I can Not delete a group that has a model in it."},
        {"TKQ-6320", "P01", "Can test connection and get name of current service account"},
        {"TKQ-5514", "P06", "Undefined"},
        {"TKQ-4424", "C12", "Undefined"},
        {"tkq-6320", "P01", "Undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setId) + "-" + c.caseId);
        EXPECT_EQ(ServiceTestSuite::GetCaseDescription(c.setId, c.caseId), c.description);
    }
    // A second suite leaves the table as it is.
    ServiceTestSuite::SetCaseDescription("TKQ-6320", "P01", "changed");
    ServiceTestSuite::InitializeCaseDescriptions();
    EXPECT_EQ(ServiceTestSuite::GetCaseDescription("TKQ-6320", "P01"), "changed");
    ServiceTestSuite::SetCaseDescription("TKQ-6320", "P01",
                                         "Can test connection and get name of current service account");
}

// The table names exactly the cases of the suite's sets: every key there, no other, and only the
// two entries of the set without a kind empty.
TEST_F(RunnerTest, CaseDescriptionTableIsWhole)
{
    const struct
    {
        const char* setId;
        QList<std::tuple<char, int, int>> ranges;
    } sets[] = {
        {"TKQ-4424", {{'C', 1, 11}, {'P', 4, 6}, {'P', 10, 10}}},
        {"TKQ-4422", {{'R', 1, 20}, {'P', 5, 5}, {'P', 8, 16}, {'N', 3, 3}, {'N', 11, 12}}},
        {"TKQ-4425", {{'P', 1, 36}}},
        {"TKQ-4818", {{'P', 1, 1}, {'N', 1, 1}}},
        {"TKQ-4723", {{'P', 1, 8}, {'P', 10, 13}, {'N', 1, 4}}},
        {"TKQ-4426", {{'P', 1, 8}, {'N', 1, 7}}},
        {"TKQ-4998", {{'P', 1, 16}, {'N', 1, 16}}},
        {"TKQ-4744", {{'P', 1, 1}}},
        {"TKQ-4743", {{'P', 1, 7}, {'N', 1, 8}}},
        {"TKQ-6320", {{'P', 1, 1}}},
        {"TKQ-8339", {{'P', 1, 11}, {'N', 1, 2}}},
        {"TKQ-5514", {{'P', 1, 5}}},
        {"TKQ-5957", {{'P', 1, 12}, {'N', 13, 24}, {'P', 25, 25}}},
        {"TKQ-5958", {{'P', 1, 45}, {'N', 1, 13}}},
        {"TKQ-6146", {{'P', 1, 1}, {'N', 1, 1}}},
        {"TKQ-7498", {{'P', 1, 2}}},
        {"TKQ-5961", {{'P', 1, 10}, {'N', 1, 6}}},
        {"TKQ-5959", {{'P', 1, 11}, {'N', 1, 15}}},
    };
    QStringList expected;
    for (const auto& set : sets) {
        for (const auto& range : set.ranges) {
            for (int n = std::get<1>(range); n <= std::get<2>(range); ++n) {
                const QString caseId = QStringLiteral("%1%2")
                                           .arg(QLatin1Char(std::get<0>(range)))
                                           .arg(n, 2, 10, QLatin1Char('0'));
                expected << ServiceUnitTest::GetCaseKey(set.setId, caseId);
                SCOPED_TRACE(expected.last().toStdString());
                const QString description = ServiceTestSuite::GetCaseDescription(set.setId, caseId);
                EXPECT_NE(description, "Undefined");
                EXPECT_EQ(description.isEmpty(), QLatin1String(set.setId) == QLatin1String("TKQ-6146"));
            }
        }
    }
    expected.sort();
    EXPECT_EQ(expected.size(), 313);
    EXPECT_EQ(ServiceTestSuite::GetCaseDescriptionKeys(), expected);
}

TEST_F(RunnerTest, DurationTextsAndPassRates)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0.0, "less than 1s"}, {0.9, "less than 1s"}, {59.0, "59s"},
                 {59.9, "59s"},         {61.0, "1m, 1s"},      {3600, "1h, 0m, 0s"},
                 {3601, "1h, 0m, 1s"},  {3605, "1h, 0m, 5s"},  {7322.5, "2h, 2m, 2s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceTestSuite::GetDurationText(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ(ServiceTestSuite::PassRate(0, 0), 100.0) << "nothing passed or failed: nothing to fault";
    EXPECT_EQ(ServiceTestSuite::PassRate(2, 1) * 3, 200.0);
}

TEST_F(RunnerTest, CountersCaseIdsAndCaseNumbers)
{
    FakeSet set("TKQ-1", "Set", {});
    set.RecordResult(0, "P01");
    set.RecordResult(1, "N02");
    set.RecordResult(0, "P03");
    set.RecordResult(3, "P04");
    set.RecordResult(7, "P05");
    EXPECT_EQ(set.GetCaseIds(0), "P01,P03");
    EXPECT_EQ(set.GetCaseIds(1), "N02");
    EXPECT_EQ(set.GetCaseIds(3), "P04");
    EXPECT_EQ(set.GetCaseIds(4), "");
    EXPECT_EQ(set.GetPassedCount(), 2);
    EXPECT_EQ(set.GetFailedCount(), 1);
    EXPECT_EQ(set.GetDisabledCount(), 1);
    EXPECT_EQ(set.GetCaseCount(), 4) << "status 7 counts nowhere";
    EXPECT_EQ(ServiceUnitTest::GetCaseKey("TKQ-4422", "P05"), "TKQ-4422-P05");

    const struct
    {
        const char* id;
        int number;
    } numbers[] = {{"P03", 3}, {"N03", -3}, {"X05", -5}, {"p05", -5}, {"P00", 0}, {"Pxx", 0}, {"P12", 12}};
    for (const auto& n : numbers) {
        EXPECT_EQ(ServiceUnitTest::CaseNumber(n.id), n.number) << n.id;
    }
    EXPECT_EQ(ServiceUnitTest::StepNumber("C05"), 5);
    EXPECT_EQ(ServiceUnitTest::StepNumber("R05"), 5);
}

TEST_F(RunnerTest, FactoryRefusesKindsOutsideTheTable)
{
    for (int kind : {21, -1, 1000}) {
        ymrtest::LogCapture log;
        EXPECT_EQ(kvo::UnitTestFactory::Create(kind), nullptr) << kind;
        EXPECT_TRUE(log.contains("Unknown unit test.")) << kind;
    }
}

TEST_F(RunnerTest, ResultFilesTakeTheFirstFreeCounterEach)
{
    const QString folder = m_dir.filePath("files");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    QFile leftOver(folder + "/ServiceUnitTests-" + date + "_000.csv");
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    kvo::UnitTestLog log(folder);
    EXPECT_EQ(log.GetCsvFileName(), folder + "/ServiceUnitTests-" + date + "_001.csv");
    EXPECT_EQ(log.GetLogFileName(), folder + "/ServiceTestLog-" + date + "_000.log");
    EXPECT_FALSE(QFile::exists(log.GetLogFileName())) << "nothing written, nothing made";

    log.SetConsoleEnabled(false);
    log.Write(QString::fromWCharArray(L"Model \u03a9 at https://ann:secret@nimbra.test/x"),
              kvo::UnitTestLog::LogFile | kvo::UnitTestLog::CsvFile);
    EXPECT_EQ(read(log.GetLogFileName()), "\nModel \\u3a9 at https://***@nimbra.test/x\n");
    EXPECT_EQ(read(log.GetCsvFileName()),
              "\"Test Set\",\"Set Id\",\"Test Id\",\"Status\",\"Start Time\",\"End Time\",\"Description\","
              "Build:3045,\nModel \\u3a9 at https://***@nimbra.test/x");
}

TEST_F(RunnerTest, RunSetLeavesOneRowPerListedIdInItsOrder)
{
    FakeSet set(
        "TKQ-6320", "Say \"hi\"",
        {{"P01", Outcome::Pass}, {"N02", Outcome::Fail}, {"P03", Outcome::Throw}, {"P04", Outcome::Pass}});
    kvo::UtRunSet runSet;
    EXPECT_TRUE(runSet.AddCase("P01"));
    EXPECT_TRUE(runSet.AddCase("N02"));
    EXPECT_TRUE(runSet.AddCase("P03"));
    EXPECT_TRUE(runSet.AddCase("P01")) << "listed already: a DISABLED row";
    EXPECT_TRUE(runSet.AddCase("P04", true));
    EXPECT_FALSE(runSet.AddDisabledCase("P04"));
    EXPECT_TRUE(runSet.AddUnimplementedCase("N02"));
    EXPECT_FALSE(runSet.AddUnimplementedCase("N02"));
    EXPECT_TRUE(runSet.AddFailedCase("N09"));
    runSet.Run(set);

    EXPECT_EQ(set.ran, QStringList({"P01", "N02", "P03"})) << "disabled ids never run";
    EXPECT_EQ(set.GetCaseIds(0), "P01");
    EXPECT_EQ(set.GetCaseIds(1), "N02,P03,N09");
    EXPECT_EQ(set.GetCaseIds(2), "N02");
    EXPECT_EQ(set.GetCaseIds(3), "P01,P04");

    const QStringList rows = CsvText().split('\n', Qt::SkipEmptyParts).mid(1);
    // The start and end times become T.
    const QRegularExpression times("(\"[A-Z]+\"),\"[^\"]+\",\"[^\"]+\"");
    QStringList shapes;
    for (QString row : rows) {
        shapes << row.replace(times, "\\1,T");
    }
    EXPECT_EQ(shapes,
              QStringList({"\"Say \"\"hi\"\"\",\"TKQ-6320\",\"P01\",\"SUCCESS\",T,"
                           "\"Can test connection and get name of current service account\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"N02\",\"FAILURE\",T,\"Undefined\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"P03\",\"FAILURE\",T,\"Undefined\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"P01\",\"DISABLED\",T,"
                           "\"Can test connection and get name of current service account\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"P04\",\"DISABLED\",T,\"Undefined\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"N02\",\"UNIMPLEMENTED\",T,\"Undefined\",",
                           "\"Say \"\"hi\"\"\",\"TKQ-6320\",\"N09\",\"FAILURE\",T,\"Undefined\","}));
    EXPECT_EQ(LogText(), "\nCOMPLETED: SUCCESS\n\nCOMPLETED: FAILURE\n\nCOMPLETED: FAILURE\n"
                         "\nUnexpected Exception in TKQ-6320 case P03!\n\nCOMPLETED: DISABLED\n"
                         "\nCOMPLETED: DISABLED\n\nCOMPLETED: UNIMPLEMENTED\n\nCOMPLETED: FAILURE\n");
}

TEST_F(RunnerTest, BatchOfSetsThatPassFailAndThrow)
{
    Install(12, "TKQ-6320", "Account",
            {{"P01", Outcome::Pass}, {"N02", Outcome::Fail}, {"P03", Outcome::Pass}});
    Install(13, "TKQ-8339", "Account Usage", {{"P01", Outcome::Throw}},
            [](FakeSet& set) { set.unimplemented = QStringList{"P05"}; });
    Install(15, "TKQ-5514", "Account Group", {{"P01", Outcome::Pass}},
            [](FakeSet& set) { set.setupThrows = true; });
    // A set whose Setup says no (as every shipped set's guarded Setup does) fails the cases it
    // would have run; the one that lists none leaves a "Setup" row.
    Install(16, "TKQ-5957", "Group User", {{"P01", Outcome::Pass}, {"N02", Outcome::Pass}}, [](FakeSet& set) {
        set.setupResult = false;
        set.unimplemented = QStringList{"P05"};
    });
    Install(9, "TKQ-4439", "Notification", {}, [](FakeSet& set) { set.setupResult = false; });
    m_suite->RunKinds({12, 13, 15, 16, 9});

    EXPECT_EQ(m_suite->GetSummaryText(), "### TEST RESULT SUMMARY START ###\n"
                                         "\nResults For Smoke Tests (10):"
                                         "\n(25% Passed) Total Time: less than 1s"
                                         "\nPassed: 2  Failed: 6  Unimplemented: 2  "
                                         "\n3 Account Tests (TKQ-6320) - Time: less than 1s"
                                         "\n  FAILED: 1 (N02)"
                                         "\n2 Account Usage Tests (TKQ-8339) - Time: less than 1s"
                                         "\n  FAILED: 1 (P01)"
                                         "\n  Unimplemented: 1 (P05)"
                                         "\n1 Account Group Tests (TKQ-5514) - Time: less than 1s"
                                         "\n  Setup failed: no case ran"
                                         "\n  FAILED: 1 (P01)"
                                         "\n3 Group User Tests (TKQ-5957) - Time: less than 1s"
                                         "\n  Setup failed: no case ran"
                                         "\n  FAILED: 2 (P01,N02)"
                                         "\n  Unimplemented: 1 (P05)"
                                         "\n1 Notification Tests (TKQ-4439) - Time: less than 1s"
                                         "\n  Setup failed: no case ran"
                                         "\n  FAILED: 1 (Setup)"
                                         "\n\n### TEST RESULT SUMMARY END ###");
    EXPECT_EQ(m_suite->GetResultCount(), 5) << "a set that threw keeps its place";
    EXPECT_TRUE(Made(15)->ran.isEmpty()) << "a set whose Setup threw runs no case";
    EXPECT_TRUE(Made(16)->ran.isEmpty()) << "a set whose Setup said no runs no case";
    EXPECT_TRUE(CsvText().contains("\"Group User\",\"TKQ-5957\",\"N02\",\"FAILURE\","));
    EXPECT_TRUE(CsvText().contains("(not run: the Setup of its test set failed)\","));

    const QString log = LogText();
    EXPECT_TRUE(log.startsWith("\nUsing service: Test Town https://nimbra.test\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("gitpass")) << "no credentials in the log";
    EXPECT_TRUE(log.contains("\n*** Started Account Tests ***\n\nCOMPLETED: SUCCESS\n\nCOMPLETED: FAILURE\n"
                             "\nCOMPLETED: SUCCESS\n\n*** Finished Account Tests ***\n"));
    EXPECT_TRUE(log.contains("\nUnexpected Exception in TKQ-8339 case P01!\n"));
    EXPECT_TRUE(log.contains("\nUnexpected Exception in TKQ-5514 Setup: no fixtures today\n"));
    EXPECT_TRUE(log.contains("\nSetup of Group User Tests (TKQ-5957) failed: its cases did not run.\n"
                             "\n*** Group User Tests not run: their Setup failed ***\n"
                             "\nCOMPLETED: FAILURE (not run: the Setup of its test set failed)\n"));
    EXPECT_EQ(log.count("Using service:"), 1) << "an unchanged access asks nothing";
    EXPECT_EQ(log.count("### TEST RESULT SUMMARY START ###"), 1);
    EXPECT_FALSE(m_suite->IsRunning());
}

TEST_F(RunnerTest, SingleKindRunsAloneAndNestedRunsAreNotStandalone)
{
    bool interactiveInside = true;
    bool runningInside = false;
    Install(1, "TKQ-4422", "Prepare Account", {{"R01", Outcome::Pass}});
    Install(17, "TKQ-5958", "Group Model", {{"P01", Outcome::Pass}}, [&](FakeSet& set) {
        set.onSetup = [&] {
            interactiveInside = m_app->IsInteractive();
            runningInside = m_suite->IsRunning();
            m_suite->RunTest(1);
        };
    });
    m_app->SetInteractive(false);
    m_suite->RunTest(17);

    EXPECT_FALSE(interactiveInside);
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(m_suite->IsRunning()) << "put back when the run ends";
    ASSERT_EQ(m_suite->GetResultCount(), 2);
    EXPECT_EQ(m_suite->GetSetId(0), "TKQ-4422") << "the nested run ends first";
    EXPECT_EQ(m_suite->GetSetId(1), "TKQ-5958");
    EXPECT_EQ(m_suite->GetSummaryText(), "### TEST RESULT SUMMARY START ###\n"
                                         "\n1 Prepare Account Tests (TKQ-4422) - Time: less than 1s"
                                         "\n1 Group Model Tests (TKQ-5958) - Time: less than 1s"
                                         "\n\n### TEST RESULT SUMMARY END ###");
    EXPECT_EQ(LogText().count("### TEST RESULT SUMMARY START ###"), 1);

    // The next single run replaces the results.
    m_suite->RunTest(1);
    EXPECT_EQ(m_suite->GetResultCount(), 1);
}

TEST_F(RunnerTest, RunsOnlyAgainstAnAllowedAccount)
{
    Install(12, "TKQ-6320", "Account", {{"P01", Outcome::Pass}});
    m_suite->SetPreferredAccess(Access("acc-2"));
    m_suite->RunTest(12);
    m_suite->RunKinds({12});
    EXPECT_EQ(Made(12), nullptr) << "no test set made";
    EXPECT_EQ(LogText(), "\nThe account \"Test Town\" is not one of the test accounts of the service tests.\n"
                         "\nNot valid test\n"
                         "\nThe account \"Test Town\" is not one of the test accounts of the service tests.\n"
                         "\nNot valid tests\n");

    kvo::AccessInfo noHost = Access();
    noHost.SetServiceHost(QString());
    m_suite->SetPreferredAccess(noHost);
    m_suite->RunTest(12);
    EXPECT_TRUE(LogText().endsWith("\nThe service URL is invalid.\n\nNot valid test\n"));
}

TEST_F(RunnerTest, SwitchingIdentitiesOnlyWhileARunGoes)
{
    EXPECT_THROW(m_login->SwitchUserConfiguration("Admin"), kvo::ServiceException);
    bool switched = false;
    Install(11, "TKQ-7498", "User Preference", {{"P01", Outcome::Pass}}, [&](FakeSet& set) {
        set.onSetup = [&] {
            m_login->SwitchUserConfiguration("Admin");
            switched = true;
        };
    });
    m_suite->RunTest(11);
    EXPECT_TRUE(switched);
    EXPECT_THROW(m_login->SwitchUserConfiguration("Admin"), kvo::ServiceException);
}

TEST_F(RunnerTest, TestRolesNeedTheirConfiguredAccount)
{
    auto code = [](const QString& role) {
        try {
            kvo::UnitTestManager::SetUpTestUser(role);
        } catch (const kvo::ServiceException& e) {
            return static_cast<int>(e.GetErrorCode());
        }
        return 0;
    };
    EXPECT_EQ(code("Owner"), 0x102);
    EXPECT_EQ(code("Reader"), 0x102) << "no address configured";
    m_settings->setValue("ServiceTests/ReaderEmail", "not an address");
    qputenv("YMR_TEST_READER_PASSWORD", "secret");
    EXPECT_EQ(code("Reader"), 0x102) << "no address in it";
    qunsetenv("YMR_TEST_READER_PASSWORD");
    m_settings->setValue("ServiceTests/ReaderEmail", "rita@nimbra.test");
    EXPECT_EQ(code("Reader"), 0x102) << "no password in the environment";
    EXPECT_TRUE(kvo::UnitTestManager::ReaderEmail().isEmpty());
}

} // namespace
