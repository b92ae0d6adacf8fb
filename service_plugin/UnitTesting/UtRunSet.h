#pragma once
// The case ids of one test set, listed by its Run, then run so that every listed id leaves exactly
// one result row (UnitTestLogEntry): the cases to run in the order added (SUCCESS or FAILURE from
// RunCase), then the disabled, the unimplemented and the failed-without-running ones. A case that
// throws is a FAILURE row followed by "Unexpected Exception in <set id> case <id>!"; the next case
// still runs. A case that calls its test's Inconclusive is a DISABLED row noted "inconclusive: ..."
// whatever it returned: it reached no verdict, so it counts neither way. Ids compare
// case-sensitively. GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QStringList>

namespace kvo {

class ServiceUnitTest;

class YMR_SERVICE_EXPORT UtRunSet : public QObject
{
    Q_OBJECT
public:
    UtRunSet();
    ~UtRunSet() override;

    // Not disabled and not listed yet: appended to the cases to run; otherwise appended to the
    // disabled ones (without a look for it there). True when appended.
    bool AddCase(const QString& caseId, bool disabled = false);
    // Each appends the id unless its list holds it already; false then.
    bool AddDisabledCase(const QString& caseId);
    bool AddUnimplementedCase(const QString& caseId);
    bool AddFailedCase(const QString& caseId);
    void Clear();
    // For a test whose Setup failed: Run then runs no case and records each case it would have run
    // as a FAILURE noted with the reason.
    void SetNotRun(const QString& reason) { m_notRun = reason; }
    bool IsNotRun() const { return !m_notRun.isEmpty(); }

    void Run(ServiceUnitTest& test);

    const QStringList& GetCases() const { return m_cases; }
    const QStringList& GetDisabledCases() const { return m_disabled; }

private:
    static bool addUnique(QStringList& list, const QString& caseId);
    static void record(ServiceUnitTest& test, const QStringList& ids, int status);

    QStringList m_cases;
    QStringList m_disabled;
    QStringList m_unimplemented;
    QStringList m_failed;
    QString m_notRun;
};

} // namespace kvo
