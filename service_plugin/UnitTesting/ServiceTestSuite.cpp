/*
 * Runs service tests against a chosen account inside the host application and collects their
 * results for counts, durations and a text summary. Buttons, the batch methods and direct calls
 * all reach runTest, which checks the account, creates a test by its kind number, takes it through
 * Setup, Run and Cleanup and appends it to m_results. Nested RunGuard objects keep the running
 * flag up for the whole of a run, and m_standalone tells a single test from a batch, which gets
 * one summary with totals at its end. Construct the suite before calling SetUpUi, which connects
 * the host's commands to it.
 */
#include "service_plugin/UnitTesting/ServiceTestSuite.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/QuillonMonitor.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/TestResultDialog.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UnitTestFactory.h"
#include "service_plugin/UnitTesting/UtRunSet.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalMapper>

#include <iterator>

namespace kvo {

namespace {

// Empty parts are skipped so that the size of the list can serve as a count: an empty string gives
// 0 entries, not one empty id.
QStringList inconclusiveIds(const ServiceUnitTest& test)
{
    return test.GetInconclusiveIds().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The suite constructed last; the constructor sets it, and the destructor clears it if it still
// points to the suite being destroyed.
ServiceTestSuite* s_current = nullptr;

const QString kSuiteTitle = QStringLiteral("Service Tests");
const QString kTestingTabLayout = QStringLiteral("Tessaro/CollaborateTestingTab.xaml");
const QString kTestingTabNextTo = QStringLiteral("ID_Tab_Collaborate");
const int kSuiteLogTargets = UnitTestLog::Console | UnitTestLog::LogFile;

// The kinds of a batch, in their order; the last two only with scenarios.
const int kBatchKinds[] = {17, 2, 3, 4, 5, 6, 7, 8, 19, 9, 10, 11, 12, 13, 14, 15, 16};
// Appended after kBatchKinds when scenarios are asked for, which takes a batch from 17 kinds to
// 19.
const int kScenarioKinds[] = {18, 20};

// One ribbon command for a single test. The kind is the number that the signal mapper hands to
// RunTest and that UnitTestFactory::Create receives.
struct TestAction
{
    const char* commandId;
    const char* text;
    int kind;
};

// The kinds here are the same 19 that kBatchKinds and kScenarioKinds hold together, in another
// order. A kind added to one place does not appear in the other by itself: without a row here it
// has no button, without an entry there it is left out of the batches.
const TestAction kTestActions[] = {
    {"ID_Collaborate_Test_PublishModel", "Publish Model", 2},
    {"ID_Collaborate_Test_DownloadModel", "Download Model", 3},
    {"ID_Collaborate_Test_SynchronizeModel", "Synchronize Model", 4},
    {"ID_Collaborate_Test_DeleteProposal", "Delete Proposal", 5},
    {"ID_Collaborate_Test_ModelHistory", "Model History", 6},
    {"ID_Collaborate_Test_DeleteModel", "Delete Model", 7},
    {"ID_Collaborate_Test_RasterData", "Raster Data", 8},
    {"ID_Collaborate_Test_ModelLock", "Model Lock", 19},
    {"ID_Collaborate_Test_Notification", "Notification", 9},
    {"ID_Collaborate_Test_Email", "Email", 10},
    {"ID_Collaborate_Test_UserPreference", "User Preference", 11},
    {"ID_Collaborate_Test_Account", "Account", 12},
    {"ID_Collaborate_Test_AccountUsage", "Account Usage", 13},
    {"ID_Collaborate_Test_AccountUser", "Account User", 14},
    {"ID_Collaborate_Test_AccountGroup", "Account Group", 15},
    {"ID_Collaborate_Test_GroupUser", "Group User", 16},
    {"ID_Collaborate_Test_GroupModel", "Group Model", 17},
    {"ID_Collaborate_Test_GroupScenario", "Group Scenario", 18},
    {"ID_Collaborate_Test_ScenarioAccessibility", "Scenario Accessibility", 20},
};

// A missing application counts as not interactive, so callers then write to the log instead of
// opening a dialog.
bool hostIsInteractive()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app && app->IsInteractive();
}

QWidget* hostMainWindow()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetMainWindow() : nullptr;
}

// The host's interactive mode as it was, back on every way out.
class InteractiveMode
{
public:
    // m_was is computed from m_app, so m_app has to stay declared before it: members are
    // initialized in the order of their declaration.
    InteractiveMode() : m_app(KvoApplication::Instance()), m_was(m_app && m_app->IsInteractive()) {}
    ~InteractiveMode()
    {
        if (m_app) {
            m_app->SetInteractive(m_was);
        }
    }
    void Set(bool value)
    {
        if (m_app) {
            m_app->SetInteractive(value);
        }
    }

private:
    KvoApplication* m_app;
    bool m_was;
};

} // namespace

// Sets the running flag for a run and puts it back on every way out; the outermost run also hands
// the requests back to the administrator's own identity.
class ServiceTestSuite::RunGuard
{
public:
    explicit RunGuard(ServiceTestSuite& suite) : m_suite(suite), m_wasRunning(suite.m_running)
    {
        ++m_suite.m_depth;
        m_suite.m_running = true;
    }
    ~RunGuard()
    {
        // Depth 1 means the outermost guard. In a batch, runBatch holds depth 1 and each RunTest
        // inside it depth 2, so the identity is switched back once, after the last test. The
        // running flag is still true during the switch, and an exception is caught here because
        // one leaving a destructor would end the program.
        if (m_suite.m_depth == 1) {
            try {
                m_suite.m_login.SwitchUserConfiguration(QStringLiteral("Admin"));
            } catch (...) {
                ServiceException::Capture(logsrc::ServiceTestSuite, __LINE__);
            }
        }
        // The earlier value comes back rather than plain false, so the end of a nested test does
        // not clear the flag for the batch around it.
        m_suite.m_running = m_wasRunning;
        --m_suite.m_depth;
    }

private:
    ServiceTestSuite& m_suite;
    bool m_wasRunning;
};

// Hands the addresses of the managers and of m_log to UnitTestManager, so these have to live as
// long as it uses them; the destructor withdraws the log and resets it. The login manager receives
// a callback that captures this suite and reports m_running, and has to outlive the suite because
// the destructor calls it again.
ServiceTestSuite::ServiceTestSuite(LoginManager& login, ModelManager& models, FernwaveManager& notifications,
                                   UserPreferenceManager& preferences, const QString& logFolder)
    : m_log(logFolder), m_mapper(new QSignalMapper(this)), m_login(login), m_preferences(preferences)
{
    connect(m_mapper, &QSignalMapper::mappedInt, this, &ServiceTestSuite::RunTest);
    InitializeCaseDescriptions();
    UnitTestManager::Reset();
    UnitTestManager::Initialize(&login, &models, &notifications, &preferences);
    UnitTestManager::SetLog(&m_log);
    m_login.SetTestRunCheck([this] { return m_running; });
    s_current = this;
}

ServiceTestSuite::~ServiceTestSuite()
{
    // The callback captures this suite, so it has to go before the object does.
    m_login.SetTestRunCheck(nullptr);
    m_results.clear();
    // The log is withdrawn only if it is this suite's own; one set by somebody else stays in place
    // at this step.
    if (UnitTestManager::GetLog() == &m_log) {
        UnitTestManager::SetLog(nullptr);
    }
    UnitTestManager::Reset();
    // If a second suite was created after this one, s_current already points to that one and must
    // be left alone.
    if (s_current == this) {
        s_current = nullptr;
    }
}

ServiceTestSuite* ServiceTestSuite::Current()
{
    return s_current;
}

// Creates the actions and registers their commands with the main window; without an application or
// a window it does nothing. The window is the parent of the actions and deletes them, while the
// suite is the receiver of their signals, so Qt drops the connections when the suite is destroyed.
void ServiceTestSuite::SetUpUi()
{
    KvoApplication* app = KvoApplication::Instance();
    KvoMainWindow* window = app ? app->GetMainWindow() : nullptr;
    if (!window) {
        return;
    }
    // Holding the slots as member pointers lets one loop connect every batch command.
    const struct
    {
        const char* text;
        const char* commandId;
        void (ServiceTestSuite::*slot)();
    } batches[] = {
        {"Run All", "ID_Collaborate_Test_RunAll", &ServiceTestSuite::RunAllTests},
        {"Run Smoke Tests", "ID_Collaborate_Test_RunSmokeTests", &ServiceTestSuite::RunSmokeTests},
        {"Run Smoke Tests With Scenario", "ID_Collaborate_Test_RunSmokeTestsWithScenario",
         &ServiceTestSuite::RunSmokeTestsWithScenario},
        {"Group Model", nullptr, &ServiceTestSuite::RunTestGroupModel},
        {"Show Network Monitor", "ID_Collaborate_ShowNetworkMonitor", &ServiceTestSuite::ShowNetworkMonitor},
    };
    QList<QPair<const char*, QAction*>> commands;
    for (const auto& batch : batches) {
        auto* action = new QAction(QString::fromLatin1(batch.text), window);
        connect(action, &QAction::triggered, this, batch.slot);
        if (batch.commandId) {
            commands.append({batch.commandId, action});
        }
    }
    for (const auto& command : commands) {
        window->RegisterCommand(QString::fromLatin1(command.first).toStdWString(), command.second, this);
    }
    for (const TestAction& t : kTestActions) {
        addTestAction(QString::fromLatin1(t.text), QString::fromLatin1(t.commandId), t.kind);
    }
    // The tab shows the buttons of registered commands only: it comes after the registrations.
    window->InsertRibbonTab(QDir(app->GetResourceFolder()).filePath(kTestingTabLayout), kTestingTabNextTo);
}

// Needs an application with a main window, which it uses without a check; SetUpUi has made sure of
// both before calling it.
void ServiceTestSuite::addTestAction(const QString& text, const QString& commandId, int kind)
{
    KvoMainWindow* window = KvoApplication::Instance()->GetMainWindow();
    auto* action = new QAction(text, window);
    // The overload of map() without arguments finds the kind by the sender of the signal, and the
    // mapper then emits mappedInt, connected to RunTest in the constructor. A click on Model Lock
    // thus ends in RunTest(19).
    connect(action, &QAction::triggered, m_mapper, QOverload<>::of(&QSignalMapper::map));
    m_mapper->setMapping(action, kind);
    window->RegisterCommand(commandId.toStdWString(), action, this);
}

// Entry for the buttons and for each test of a batch. The guard lives here so that every way out
// of runTest, early returns included, restores the flag and the depth.
void ServiceTestSuite::RunTest(int testId)
{
    RunGuard guard(*this);
    runTest(testId);
}

// Runs one test from the account check to its place in m_results. Exceptions from creating the
// test or from its three steps are logged and do not leave this method, so a batch goes on with
// its next kind.
void ServiceTestSuite::runTest(int kind)
{
    UnitTestManager::SetLog(&m_log);
    // Repeated for each test of a batch. An account already accepted is not asked about again, but
    // the call also closes the model, so each test begins after a CloseModel that reported
    // success.
    if (!CheckService()) {
        m_log.Write(QStringLiteral("Not valid test"), kSuiteLogTargets);
        return;
    }
    std::shared_ptr<ServiceUnitTest> test;
    try {
        test = UnitTestFactory::Create(kind);
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::ServiceTestSuite, __LINE__);
        m_log.Write(QStringLiteral("Unexpected Exception creating test kind %1: %2")
                        .arg(kind)
                        .arg(QString::fromStdWString(e->message())),
                    kSuiteLogTargets);
    }
    // Covers both a creation that threw and a factory that returned null. The results have not
    // been cleared yet, so those of an earlier run remain, and no summary is shown.
    if (!test) {
        return;
    }
    // Read once, so that clearing the results before the test and showing the summary after it
    // follow the same decision.
    const bool standalone = isStandalone();
    {
        WaitCursor wait;
        InteractiveMode mode;
        if (standalone) {
            ClearResults();
        }
        // Off for Setup, Run and Cleanup; the destructor of mode restores the former value at the
        // end of this block. CheckService comes earlier and can still ask the user.
        mode.Set(false);
        // A step that throws leaves a FAILURE row named after it (a failed Setup leaves its cases'
        // rows instead), so the test keeps its place in the results and the pass rate.
        auto step = [&](const char* name, bool row, const std::function<void()>& call) {
            try {
                call();
                return true;
            } catch (...) {
                const auto e = ServiceException::Capture(logsrc::ServiceTestSuite, __LINE__);
                m_log.Write(
                    QStringLiteral("Unexpected Exception in %1 %2: %3")
                        .arg(test->GetSetId(), QLatin1String(name), QString::fromStdWString(e->message())),
                    kSuiteLogTargets);
                // Setup passes false for row, since its failure is reported through the cases or
                // through the fallback entry after Run.
                if (row) {
                    UnitTestLogEntry failure(test.get(), QLatin1String(name));
                }
                return false;
            }
        };
        QElapsedTimer timer;
        timer.start();
        // Starts as false so that a Setup that throws and one that returns false take the same
        // path below.
        bool ready = false;
        step("Setup", false, [&] { ready = test->Setup(); });
        UtRunSet runSet;
        if (!ready) {
            // A set whose fixtures are not there has failed every case it would have run: they
            // are listed and counted as failures, not left out of the results.
            test->SetSetupFailed();
            m_log.Write(QStringLiteral("Setup of %1 Tests (%2) failed: its cases did not run.")
                            .arg(test->GetName(), test->GetSetId()),
                        kSuiteLogTargets);
            runSet.SetNotRun(QStringLiteral("not run: the Setup of its test set failed"));
        }
        // Taken before Run to see whether the failed Setup left any trace. If Run raises the count
        // from 0 to 4, those four rows are enough; if it stays at 0, a single row named Setup is
        // added so that the failure still counts.
        const int failedBefore = test->GetFailedCount();
        // Run is called even when Setup failed: runSet then carries the not-run reason, which lets
        // the test list its cases as failures.
        step("Run", true, [&] { test->Run(runSet); });
        if (!ready && test->GetFailedCount() == failedBefore) {
            UnitTestLogEntry failure(test.get(), QStringLiteral("Setup"));
        }
        // Reached after a failed Setup or Run too, because step catches what they throw. Cleanup
        // therefore has to cope with fixtures that were created in part or not at all.
        step("Cleanup", true, [&] { test->Cleanup(); });
        // Milliseconds to seconds, with Setup, Run and Cleanup included: 1500 ms is stored as 1.5.
        test->SetDuration(timer.elapsed() * 0.001);
        m_results.append(test);
    }
    // Stands after the block on purpose: the wait cursor is gone and the interactive mode is
    // restored, which ShowSummary needs to decide about its dialog.
    if (standalone) {
        ShowSummary();
    }
}

void ServiceTestSuite::RunTests(bool smoke, bool withScenarios)
{
    QList<int> kinds(std::begin(kBatchKinds), std::end(kBatchKinds));
    if (withScenarios) {
        kinds.append(QList<int>(std::begin(kScenarioKinds), std::end(kScenarioKinds)));
    }
    // The mode goes as a pointer so that runBatch can tell "not smoke" from "no mode given", the
    // case of RunKinds.
    runBatch(kinds, &smoke);
}

// Runs the given kinds in the given order and leaves m_smoke as it was. A kind listed twice runs
// twice and gets two results.
void ServiceTestSuite::RunKinds(const QList<int>& kinds)
{
    runBatch(kinds, nullptr);
}

void ServiceTestSuite::runBatch(const QList<int>& kinds, const bool* smoke)
{
    RunGuard guard(*this);
    // Checked before anything is changed, so a refusal leaves the former results and the smoke
    // mode as they were.
    if (!CheckService()) {
        m_log.Write(QStringLiteral("Not valid tests"), kSuiteLogTargets);
        return;
    }
    if (smoke) {
        m_smoke = *smoke;
    }
    m_standalone = false;
    ClearResults();
    // An exception that gets out of RunTest ends the remaining kinds, but the summary below still
    // covers the tests already finished.
    try {
        for (int kind : kinds) {
            RunTest(kind);
        }
    } catch (...) {
        ServiceException::Capture(logsrc::ServiceTestSuite, __LINE__);
    }
    ShowSummary();
    // Set back after ShowSummary, not before, because the summary writes its totals only while
    // m_standalone is false.
    m_standalone = true;
}

void ServiceTestSuite::RunAllTests()
{
    RunTests(false, true);
}

void ServiceTestSuite::RunSmokeTests()
{
    RunTests(true, false);
}

void ServiceTestSuite::RunSmokeTestsWithScenario()
{
    RunTests(true, true);
}

// One kind in the form of a batch: m_standalone is false during the run, so the summary opens with
// the totals block.
void ServiceTestSuite::RunTestGroupModel()
{
    RunGuard guard(*this);
    m_standalone = false;
    ClearResults();
    try {
        RunTest(17);
    } catch (...) {
        ServiceException::Capture(logsrc::ServiceTestSuite, __LINE__);
    }
    ShowSummary();
    m_standalone = true;
}

// The monitor is not modal and the suite keeps no pointer to it. It deletes itself when closed,
// and each call opens another one.
void ServiceTestSuite::ShowNetworkMonitor()
{
    auto* monitor = new QuillonMonitor(hostMainWindow());
    monitor->setAttribute(Qt::WA_DeleteOnClose);
    monitor->show();
}

// Decides whether tests may run against the current target. The preferred access wins if it names
// a host, otherwise the effective group of the user preference is taken. It then checks the URL,
// the account and, for a target not yet accepted, the user's consent, and finally closes the
// model.
bool ServiceTestSuite::CheckService()
{
    const AccessInfo candidate = m_preferredAccess.GetServiceHost().isEmpty()
                                     ? m_preferences.GetUserPreference(false).GetEffectiveGroup()
                                     : m_preferredAccess;
    // Reports the reason in a message box or, without a user, as a warning, and in the suite's log
    // in both cases. It returns false so that a caller can refuse in a single return statement.
    auto refuse = [&](const QString& text) {
        if (hostIsInteractive()) {
            HostMessage::Exec({QMessageBox::Warning, hostMainWindow(), kSuiteTitle, text, QMessageBox::Ok,
                               QMessageBox::NoButton});
        } else {
            KVO_LOG_WARN(logsrc::ServiceTestSuite,
                         (kSuiteTitle + QStringLiteral(": ") + text).toStdWString());
        }
        m_log.Write(text, kSuiteLogTargets);
        return false;
    };
    if (candidate.GetServiceHost().isEmpty() || !candidate.GetUrl(true).isValid()) {
        return refuse(QStringLiteral("The service URL is invalid."));
    }
    // The tests create and delete users, groups and models: only a declared test account.
    if (!UnitTestConfig::IsAccountAllowed(candidate.GetAccountId())) {
        return refuse(
            QStringLiteral("The account \"%1\" is not one of the test accounts of the service tests.")
                .arg(candidate.GetAccountName()));
    }
    // m_access holds the target accepted last, so the question comes up once per change of target.
    // Cancel returns before the assignment, and the next run asks again. Without a user the target
    // is logged and accepted.
    if (!(candidate == m_access)) {
        const QString text = QStringLiteral("Using service: ") + candidate.GetAccountName() +
                             QLatin1Char(' ') + SecretMask::Url(candidate.GetUrl(false));
        if (hostIsInteractive()) {
            if (HostMessage::Exec({QMessageBox::Information, hostMainWindow(), kSuiteTitle, text,
                                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton}) !=
                QMessageBox::Ok) {
                return false;
            }
        } else {
            m_log.Write(text, kSuiteLogTargets);
        }
        m_access = candidate;
    }
    // The outcome of closing the model is the outcome of the whole check: if it reports false, no
    // test starts.
    return UnitTestManager::CloseModel();
}

// Builds the text from m_results, keeps it in m_summary, logs it and shows the dialog to an
// interactive user. The totals appear for batches; the block for each test appears in both cases.
void ServiceTestSuite::ShowSummary()
{
    UnitTestManager::CloseModel();
    QString text = QStringLiteral("### TEST RESULT SUMMARY START ###\n");
    if (!m_standalone) {
        // The index -1 asks the getters for the sum over all results.
        text += (m_smoke ? QStringLiteral("\nResults For Smoke Tests (%1):")
                         : QStringLiteral("\nResults For All Tests (%1):"))
                    .arg(GetTotalCount(-1));
        text += QStringLiteral("\n(%1% Passed) Total Time: %2")
                    .arg(PassRate(GetPassedCount(-1), GetFailedCount(-1)))
                    .arg(GetDurationText(GetDuration(-1)));
        // An inconclusive case is logged as disabled (the log knows no other status) but is
        // counted once, as inconclusive.
        int inconclusive = 0;
        for (const auto& test : m_results) {
            inconclusive += inconclusiveIds(*test).size();
        }
        // With 5 disabled cases of which 2 are inconclusive, the totals read Disabled: 3 and
        // Inconclusive: 2. Counts of zero are left out by the loop below.
        const struct
        {
            const char* format;
            int count;
        } totals[] = {{"\nPassed: %1  ", GetPassedCount(-1)},
                      {"Failed: %1  ", GetFailedCount(-1)},
                      {"Unimplemented: %1  ", GetUnimplementedCount(-1)},
                      {"Disabled: %1  ", GetDisabledCount(-1) - inconclusive},
                      {"Inconclusive: %1", inconclusive}};
        for (const auto& total : totals) {
            if (total.count > 0) {
                text += QString::fromLatin1(total.format).arg(total.count);
            }
        }
    }
    for (const auto& test : m_results) {
        text += QStringLiteral("\n%1 %2 Tests (%3) - Time: %4")
                    .arg(test->GetCaseCount())
                    .arg(test->GetName(), test->GetSetId(), GetDurationText(test->GetDuration()));
        const QStringList inconclusive = inconclusiveIds(*test);
        // The statuses used here are 1 for failed, 2 for unimplemented and 3 for disabled. Status
        // 3 also lists the inconclusive ids, so they are taken out: from "a,b,c" with b
        // inconclusive, a and c remain as disabled and b gets its own line.
        QStringList disabled = test->GetCaseIds(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& id : inconclusive) {
            disabled.removeOne(id);
        }
        const struct
        {
            const char* format;
            int count;
            QString ids;
        } lines[] = {
            {"\n  FAILED: %1 (%2)", test->GetFailedCount(), test->GetCaseIds(1)},
            {"\n  Unimplemented: %1 (%2)", test->GetUnimplementedCount(), test->GetCaseIds(2)},
            {"\n  Disabled: %1 (%2)", int(disabled.size()), disabled.join(QLatin1Char(','))},
            {"\n  Inconclusive: %1 (%2)", int(inconclusive.size()), inconclusive.join(QLatin1Char(','))}};
        if (test->IsSetupFailed()) {
            text += QStringLiteral("\n  Setup failed: no case ran");
        }
        for (const auto& line : lines) {
            if (line.count > 0) {
                text += QString::fromLatin1(line.format).arg(line.count).arg(line.ids);
            }
        }
    }
    text += QStringLiteral("\n\n### TEST RESULT SUMMARY END ###");
    // Stored and logged before the dialog opens, because exec() blocks until the user closes it.
    m_summary = text;
    m_log.Write(text, kSuiteLogTargets);
    if (hostIsInteractive()) {
        TestResultDialog dialog;
        dialog.exec();
    }
}

// Gives null for an index out of range, -1 included. The getters for sums handle -1 before they
// come here; the others turn null into an empty string.
std::shared_ptr<ServiceUnitTest> ServiceTestSuite::GetResult(int index) const
{
    return index >= 0 && index < m_results.size() ? m_results.at(index) : nullptr;
}

QString ServiceTestSuite::GetName(int index) const
{
    const auto test = GetResult(index);
    return test ? test->GetName() : QString();
}

QString ServiceTestSuite::GetSetId(int index) const
{
    const auto test = GetResult(index);
    return test ? test->GetSetId() : QString();
}

double ServiceTestSuite::GetDuration(int index) const
{
    if (index == -1) {
        double total = 0.0;
        for (const auto& test : m_results) {
            total += test->GetDuration();
        }
        return total;
    }
    const auto test = GetResult(index);
    return test ? test->GetDuration() : 0.0;
}

// Common base of the count getters: -1 adds up all results, a valid index gives the count of that
// test, and another index gives 0. The call goes through get() because shared_ptr has no operator
// for member pointers.
int ServiceTestSuite::sum(int index, int (ServiceUnitTest::*count)() const) const
{
    if (index == -1) {
        int total = 0;
        for (const auto& test : m_results) {
            total += (test.get()->*count)();
        }
        return total;
    }
    const auto test = GetResult(index);
    return test ? (test.get()->*count)() : 0;
}

int ServiceTestSuite::GetPassedCount(int index) const
{
    return sum(index, &ServiceUnitTest::GetPassedCount);
}

int ServiceTestSuite::GetFailedCount(int index) const
{
    return sum(index, &ServiceUnitTest::GetFailedCount);
}

int ServiceTestSuite::GetUnimplementedCount(int index) const
{
    return sum(index, &ServiceUnitTest::GetUnimplementedCount);
}

int ServiceTestSuite::GetDisabledCount(int index) const
{
    return sum(index, &ServiceUnitTest::GetDisabledCount);
}

int ServiceTestSuite::GetTotalCount(int index) const
{
    return sum(index, &ServiceUnitTest::GetCaseCount);
}

// Has no form for all tests: -1 gives an empty string like any other index out of range.
QString ServiceTestSuite::GetCaseIds(int index, int status) const
{
    const auto test = GetResult(index);
    return test ? test->GetCaseIds(status) : QString();
}

// Fractions are cut off, not rounded: 3725.9 becomes 3725, which is 1 hour, 2 minutes and 5
// seconds, so "1h, 2m, 5s". Once a larger unit is present the smaller ones are written even if
// zero: 60 gives "1m, 0s". A value of 0.9 gives "less than 1s".
QString ServiceTestSuite::GetDurationText(double seconds)
{
    const long long s = static_cast<long long>(seconds);
    const long long h = s / 3600;
    const long long m = (s - h * 3600) / 60;
    const long long r = s % 60;
    if (h > 0) {
        return QStringLiteral("%1h, %2m, %3s").arg(h).arg(m).arg(r);
    }
    if (m > 0) {
        return QStringLiteral("%1m, %2s").arg(m).arg(r);
    }
    if (r > 0) {
        return QStringLiteral("%1s").arg(r);
    }
    return QStringLiteral("less than 1s");
}

// Disabled, unimplemented and inconclusive cases have no part in the rate: 3 passed and 1 failed
// give 75 whatever else was listed. With neither passed nor failed cases the result is 100, which
// also avoids dividing by zero.
double ServiceTestSuite::PassRate(int passed, int failed)
{
    return passed + failed == 0 ? 100.0 : passed * 100.0 / (passed + failed);
}

} // namespace kvo
