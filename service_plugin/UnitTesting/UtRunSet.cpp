/*
 * Collects case ids in four lists and turns them into result rows, each row written through an
 * UnitTestLogEntry that lives for one loop pass. Only ids in m_cases can reach the test's RunCase;
 * the other lists are recorded afterwards with a fixed status. The lists have to be filled before
 * Run, which leaves them unchanged, so a second Run without Clear repeats them.
 */
#include "service_plugin/UnitTesting/UtRunSet.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

UtRunSet::UtRunSet() = default;

UtRunSet::~UtRunSet() = default;

bool UtRunSet::AddCase(const QString& caseId, bool disabled)
{
    // Adding P01 twice puts it once in m_cases and once in m_disabled, so it is run and also gets
    // a disabled row.
    if (!disabled && !m_cases.contains(caseId)) {
        m_cases.append(caseId);
        return true;
    }
    m_disabled.append(caseId);
    return true;
}

bool UtRunSet::addUnique(QStringList& list, const QString& caseId)
{
    if (list.contains(caseId)) {
        return false;
    }
    list.append(caseId);
    return true;
}

bool UtRunSet::AddDisabledCase(const QString& caseId)
{
    return addUnique(m_disabled, caseId);
}

bool UtRunSet::AddUnimplementedCase(const QString& caseId)
{
    return addUnique(m_unimplemented, caseId);
}

bool UtRunSet::AddFailedCase(const QString& caseId)
{
    return addUnique(m_failed, caseId);
}

// The reason in m_notRun stays, so cases added after a Clear are still not run.
void UtRunSet::Clear()
{
    m_cases.clear();
    m_disabled.clear();
    m_unimplemented.clear();
    m_failed.clear();
}

void UtRunSet::Run(ServiceUnitTest& test)
{
    for (const QString& caseId : m_cases) {
        // The entry keeps its initial status, Failure, and only gains the note. The three lists
        // below are recorded as usual.
        if (IsNotRun()) {
            UnitTestLogEntry entry(&test, caseId);
            entry.SetNote(m_notRun);
            continue;
        }
        // Declared outside the try so that the message is written after the entry is gone, which
        // puts it behind the case's row.
        std::shared_ptr<ServiceException> caught;
        try {
            // Unwinding destroys the entry with the status it had, Failure, before the catch.
            UnitTestLogEntry entry(&test, caseId);
            // Drops a reason left from before this case; otherwise the take after RunCase would
            // count it against this one.
            test.TakeInconclusive();
            const bool passed = test.RunCase(caseId);
            const QString inconclusive = test.TakeInconclusive();
            // A reason outranks the returned value: a case that returned true but gave one is
            // still recorded as disabled.
            if (inconclusive.isEmpty()) {
                entry.SetStatus(passed ? UnitTestLogEntry::Success : UnitTestLogEntry::Failure);
            } else {
                entry.SetStatus(UnitTestLogEntry::Disabled);
                entry.SetNote(QStringLiteral("inconclusive: ") + inconclusive);
                test.RecordInconclusive(caseId);
            }
        } catch (...) {
            caught = ServiceException::Capture(logsrc::UtRunSet, __LINE__);
        }
        // For a test without a log the exception is still caught and the loop goes on; just the
        // message is dropped.
        if (caught && test.GetLog()) {
            test.GetLog()->Write(
                QStringLiteral("Unexpected Exception in %1 case %2!").arg(test.GetSetId(), caseId),
                UnitTestLog::Console | UnitTestLog::LogFile);
        }
    }
    record(test, m_disabled, UnitTestLogEntry::Disabled);
    record(test, m_unimplemented, UnitTestLogEntry::Unimplemented);
    record(test, m_failed, UnitTestLogEntry::Failure);
}

void UtRunSet::record(ServiceUnitTest& test, const QStringList& ids, int status)
{
    for (const QString& caseId : ids) {
        UnitTestLogEntry entry(&test, caseId);
        entry.SetStatus(status);
    }
}

} // namespace kvo
