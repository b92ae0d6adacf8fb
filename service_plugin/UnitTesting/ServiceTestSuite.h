#pragma once
// The built-in test suite of the collaboration service: from the hidden testing tab (or a script)
// the tester runs one test kind, a full batch or a smoke batch against the service with test
// accounts. Each kind is a test set (UnitTestFactory) whose Setup, cases and Cleanup run here; the
// suite measures the wall time, keeps the test sets as results, writes a summary to the console
// and the test log and, when a user is there, shows the result dialog.
//
// Rules a run keeps:
// - It runs only against an account on the test configuration's allow-list (UnitTestConfig) and
//   only when no model is left open in the host.
// - The running flag, which the login manager reads before it switches to a test identity, is set
//   for the length of a run and put back by a guard on every way out; when the outermost run ends
//   the administrator's own identity is active again.
// - A test set whose Setup fails (returns false or throws) still lists its cases, each recorded as
//   a FAILURE without running (one "Setup" row when it lists none), and its summary says so; a
//   Run or Cleanup that throws leaves a FAILURE row naming the step. No set vanishes from the
//   pass rate.
// - A run nested in another (the group model tests run the account preparation) is never
//   standalone: it neither clears the results nor shows a summary of its own.
//
// Exists once per service, made in testing mode only; Current() is that suite or null. Owns its
// log; the managers it is given are the service's and outlive it. GUI thread; a run blocks it.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QSignalMapper;

namespace kvo {

class FernwaveManager;
class LoginManager;
class ModelManager;
class ServiceUnitTest;
class UserPreferenceManager;

class YMR_SERVICE_EXPORT ServiceTestSuite : public QObject
{
    Q_OBJECT
public:
    // logFolder: where the result files go; empty: the host's log folder.
    ServiceTestSuite(LoginManager& login, ModelManager& models, FernwaveManager& notifications,
                     UserPreferenceManager& preferences, const QString& logFolder = QString());
    ~ServiceTestSuite() override;

    static ServiceTestSuite* Current();

    // Builds the testing tab: its actions, registered with the host's main window.
    void SetUpUi();
    // The kinds 17, 2 to 8, 19, 9 to 16 and, with scenarios, 18 and 20, then the summary.
    void RunTests(bool smoke, bool withScenarios);
    // The kinds given, in that order, as one batch with one summary; the smoke flag stays.
    void RunKinds(const QList<int>& kinds);
    // Whether tests may run and against which access (the preferred access when one is set, else
    // the user's effective group); closes the host's model.
    bool CheckService();
    void ShowSummary();
    void ClearResults() { m_results.clear(); }

    // The access a run from a script names; it then takes the place of the user's preference.
    void SetPreferredAccess(const AccessInfo& access) { m_preferredAccess = access; }

    bool IsSmokeTest() const { return m_smoke; }
    // For kinds run one by one: whether they leave out what only full runs do.
    void SetSmokeTest(bool smoke) { m_smoke = smoke; }
    bool IsRunning() const { return m_running; }
    const AccessInfo& GetAccessInfo() const { return m_access; }
    UnitTestLog& GetLog() { return m_log; }
    // The text of the last summary.
    const QString& GetSummaryText() const { return m_summary; }

    // Results by index in run order; index -1 sums over all of them; any other index outside the
    // list gives 0 (0.0, "").
    int GetResultCount() const { return m_results.size(); }
    std::shared_ptr<ServiceUnitTest> GetResult(int index) const;
    QString GetName(int index) const;
    QString GetSetId(int index) const;
    double GetDuration(int index) const;
    int GetPassedCount(int index) const;
    int GetFailedCount(int index) const;
    int GetUnimplementedCount(int index) const;
    int GetDisabledCount(int index) const;
    int GetTotalCount(int index) const;
    // No sum form: -1 gives "".
    QString GetCaseIds(int index, int status) const;

    // "1h, 0m, 5s", "1m, 1s", "59s", "less than 1s" (the fraction cut off).
    static QString GetDurationText(double seconds);
    // passed * 100 / (passed + failed); 100 when both are 0.
    static double PassRate(int passed, int failed);

    // The table of case descriptions, keyed "<setId>-<caseId>"; filled once per process.
    static void InitializeCaseDescriptions();
    // "Undefined" for a key without an entry.
    static QString GetCaseDescription(const QString& setId, const QString& caseId);
    static void SetCaseDescription(const QString& setId, const QString& caseId, const QString& description);
    // Every key of the table, in key order.
    static QStringList GetCaseDescriptionKeys();

public slots:
    void RunTest(int testId);

private slots:
    void RunAllTests();
    void RunSmokeTests();
    void RunSmokeTestsWithScenario();
    void RunTestGroupModel();
    void ShowNetworkMonitor();

private:
    class RunGuard;
    void addTestAction(const QString& text, const QString& commandId, int kind);
    void runTest(int kind);
    // smoke: the batch's smoke flag; null leaves it.
    void runBatch(const QList<int>& kinds, const bool* smoke);
    int sum(int index, int (ServiceUnitTest::*count)() const) const;
    bool isStandalone() const { return m_standalone && m_depth <= 1; }

    bool m_running = false;
    UnitTestLog m_log;
    QSignalMapper* m_mapper; // child
    bool m_smoke = true;
    bool m_standalone = true;
    AccessInfo m_access;
    AccessInfo m_preferredAccess;
    QList<std::shared_ptr<ServiceUnitTest>> m_results;
    QString m_summary;
    int m_depth = 0;
    LoginManager& m_login;
    UserPreferenceManager& m_preferences;
};

} // namespace kvo
