/*
 * Keeps the tally of one test set and gives its cases the means to log, to switch identity and to
 * end without a verdict. Construction binds the set to the current suite, so log and access come
 * from there. During a run each outcome goes through RecordResult, which moves a status's count
 * and id list together; an inconclusive reason waits in a member until it is taken.
 */
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

// Throws instead of returning null, so the constructor's initializers can dereference the result
// unchecked.
ServiceTestSuite* requireSuite()
{
    ServiceTestSuite* suite = ServiceTestSuite::Current();
    if (!suite) {
        throw ServiceException(logsrc::UnitTestFactory, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"A service test needs the service test suite."));
    }
    return suite;
}

} // namespace

// The log and access initializers read m_suite, so m_suite must stay declared before both members:
// declaration order decides initialization order.
ServiceUnitTest::ServiceUnitTest()
    : m_suite(requireSuite()), m_log(&m_suite->GetLog()), m_access(m_suite->GetAccessInfo())
{
    UnitTestManager::SetAccessInfo(m_access);
}

ServiceUnitTest::~ServiceUnitTest() = default;

bool ServiceUnitTest::Setup()
{
    return true;
}

bool ServiceUnitTest::Cleanup()
{
    return true;
}

void ServiceUnitTest::RecordResult(int status, const QString& caseId)
{
    QString* ids = nullptr;
    int* count = nullptr;
    switch (status) {
    case 0:
        ids = &m_passedIds;
        count = &m_passed;
        break;
    case 1:
        ids = &m_failedIds;
        count = &m_failed;
        break;
    case 2:
        ids = &m_unimplementedIds;
        count = &m_unimplemented;
        break;
    case 3:
        ids = &m_disabledIds;
        count = &m_disabled;
        break;
    default:
        return;
    }
    // The count before this case decides the comma: P01 then N03 gives "P01,N03" and count 2. An
    // id appended without counting it would break the separators.
    if (*count > 0) {
        ids->append(QLatin1Char(','));
    }
    ids->append(caseId);
    ++*count;
}

QString ServiceUnitTest::GetCaseIds(int status) const
{
    switch (status) {
    case 0:
        return m_passedIds;
    case 1:
        return m_failedIds;
    case 2:
        return m_unimplementedIds;
    case 3:
        return m_disabledIds;
    default:
        return QString();
    }
}

QString ServiceUnitTest::GetCaseKey(const QString& setId, const QString& caseId)
{
    return QStringLiteral("%1-%2").arg(setId, caseId);
}

int ServiceUnitTest::CaseNumber(const QString& caseId)
{
    const int sign = caseId.startsWith(QLatin1Char('P')) ? 1 : -1;
    return sign * StepNumber(caseId);
}

int ServiceUnitTest::StepNumber(const QString& caseId)
{
    // Drops the first letter whatever it is; base 10 keeps leading zeros harmless, so "R08" gives
    // 8. An empty id gives 0.
    return caseId.mid(1).toInt(nullptr, 10);
}

bool ServiceUnitTest::IsSmokeTest() const
{
    return m_suite->IsSmokeTest();
}

void ServiceUnitTest::WriteLine(const QString& text) const
{
    m_log->Write(text, UnitTestLog::Console | UnitTestLog::LogFile);
}

void ServiceUnitTest::RunListed(UtRunSet& runSet)
{
    // The run set is run in this branch too, because that is what produces the failure rows.
    if (runSet.IsNotRun()) {
        WriteLine(QStringLiteral("*** %1 Tests not run: their Setup failed ***").arg(m_name));
        runSet.Run(*this);
        return;
    }
    WriteLine(QStringLiteral("*** Started %1 Tests ***").arg(m_name));
    runSet.Run(*this);
    WriteLine(QStringLiteral("*** Finished %1 Tests ***").arg(m_name));
}

void ServiceUnitTest::Inconclusive(const QString& reason)
{
    // A second call in the same case replaces the stored reason, though both reach the log.
    m_inconclusive = reason;
    WriteLine(QStringLiteral("(%1) Inconclusive: %2").arg(CaseKey(), reason));
}

QString ServiceUnitTest::TakeInconclusive()
{
    QString reason;
    // The swap empties the member, so the next case cannot inherit this reason.
    reason.swap(m_inconclusive);
    return reason;
}

void ServiceUnitTest::RecordInconclusive(const QString& caseId)
{
    if (!m_inconclusiveIds.isEmpty()) {
        m_inconclusiveIds.append(QLatin1Char(','));
    }
    m_inconclusiveIds.append(caseId);
}

bool ServiceUnitTest::Guarded(const LogSource& source, int line, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        // Capture is passed no exception, so it must be called inside the handler, while the
        // exception is still current.
        ServiceException::Capture(source, line);
        return false;
    }
}

void ServiceUnitTest::SwitchUser(const QString& role)
{
    LoginManager* login = UnitTestManager::GetLoginManager();
    if (!login) {
        throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"Cannot switch users unless running unit tests."));
    }
    login->SwitchUserConfiguration(role);
}

} // namespace kvo
