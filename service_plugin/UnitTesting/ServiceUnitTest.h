#pragma once
// The base of every test set of the built-in service test suite: its set id ("TKQ-" and four
// digits) and name, the service access it runs against (the suite's, copied when the test is made
// and handed to the fixture operations), its duration, and per result status a count and the case
// ids in the order they were recorded.
//
// A test is made only while a suite exists (ServiceTestSuite::Current); the constructor throws
// ServiceException 0x102 otherwise. The suite calls Setup, then (only when it returned true) Run
// with a run set, then Cleanup. GUI thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/LogSources.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kvo {

class ServiceTestSuite;
class UnitTestLog;
class UtRunSet;

class YMR_SERVICE_EXPORT ServiceUnitTest : public QObject
{
    Q_OBJECT
public:
    ServiceUnitTest();
    ~ServiceUnitTest() override;

    // Prepares the fixtures; false stops the test before any case. The base does nothing.
    virtual bool Setup();
    // Removes the fixtures; its result is not used. The base does nothing.
    virtual bool Cleanup();
    // Runs one case; true when it passed.
    virtual bool RunCase(const QString& caseId) = 0;
    // Lists the case ids into the run set and runs it.
    virtual void Run(UtRunSet& runSet) = 0;

    // Status 0 to 3 (UnitTestLogEntry::Status): appends the id to that status's list and counts
    // it; another status changes nothing.
    void RecordResult(int status, const QString& caseId);
    // The ids of a status joined by ","; "" for another status.
    QString GetCaseIds(int status) const;
    // The cases that ran but reached no verdict (recorded as DISABLED), joined by ",".
    const QString& GetInconclusiveIds() const { return m_inconclusiveIds; }
    void RecordInconclusive(const QString& caseId);
    // Why the case that ran last reached no verdict ("" when it did); cleared by taking it.
    QString TakeInconclusive();
    // Setup failed: none of the cases ran (each counted as a failure).
    bool IsSetupFailed() const { return m_setupFailed; }
    void SetSetupFailed() { m_setupFailed = true; }
    // "<setId>-<caseId>".
    static QString GetCaseKey(const QString& setId, const QString& caseId);

    const QString& GetName() const { return m_name; }
    const QString& GetSetId() const { return m_setId; }
    const QString& GetCurrentCaseId() const { return m_currentCaseId; }
    const AccessInfo& GetAccessInfo() const { return m_access; }
    UnitTestLog* GetLog() const { return m_log; }
    ServiceTestSuite* GetSuite() const { return m_suite; }
    double GetDuration() const { return m_duration; }
    void SetDuration(double seconds) { m_duration = seconds; }
    int GetPassedCount() const { return m_passed; }
    int GetFailedCount() const { return m_failed; }
    int GetUnimplementedCount() const { return m_unimplemented; }
    int GetDisabledCount() const { return m_disabled; }
    int GetCaseCount() const { return m_passed + m_failed + m_unimplemented + m_disabled; }

    // The number of a "P"/"N" case id: + for a first letter "P", - for anything else, times the
    // decimal number after it (0 when that is no number): P03 is 3, N03 and X03 are -3.
    static int CaseNumber(const QString& caseId);
    // The number of a step id ("R05", "C05") without a sign.
    static int StepNumber(const QString& caseId);

protected:
    void SetSetId(const QString& setId) { m_setId = setId; }
    void SetName(const QString& name) { m_name = name; }
    void SetCurrentCaseId(const QString& caseId) { m_currentCaseId = caseId; }
    // The key of the case that runs ("TKQ-6320-P01").
    QString CaseKey() const { return GetCaseKey(m_setId, m_currentCaseId); }
    bool IsSmokeTest() const;
    // To console and log file.
    void WriteLine(const QString& text) const;
    // The running case reached no verdict, for the reason given (written to the log with the
    // case key); its row is DISABLED whatever RunCase returns.
    void Inconclusive(const QString& reason);
    // "*** Started <name> Tests ***", the run set's run, "*** Finished <name> Tests ***"; for a run
    // set of a failed Setup "*** <name> Tests not run: their Setup failed ***" and the rows.
    void RunListed(UtRunSet& runSet);
    // Runs step and gives whether it threw nothing; what it threw is converted (a new exception
    // logs itself at ERROR with source and line) and dropped.
    static bool Guarded(const LogSource& source, int line, const std::function<void()>& step);
    // The active identity becomes the role's ("Admin": the signed-in user); throws 0x102 for a
    // role that is not set up.
    static void SwitchUser(const QString& role);

private:
    ServiceTestSuite* m_suite;
    UnitTestLog* m_log;
    QString m_setId;
    QString m_currentCaseId;
    QString m_name;
    AccessInfo m_access;
    double m_duration = 0.0;
    int m_failed = 0;
    int m_passed = 0;
    int m_unimplemented = 0;
    int m_disabled = 0;
    QString m_passedIds;
    QString m_failedIds;
    QString m_unimplementedIds;
    QString m_disabledIds;
    QString m_inconclusiveIds;
    QString m_inconclusive;
    bool m_setupFailed = false;
};

} // namespace kvo
