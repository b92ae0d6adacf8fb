/*
 * Checks that two local copies of one online model can exchange changes through the service. Setup
 * publishes the source copy, downloads it as the target copy and keeps the online model in
 * m_model, which every synchronisation uses. RunCase looks up a case's steps in a table,
 * runScenario applies them to the copies, and synchronizeCopies gives the verdict. The copies are
 * not reset between cases, so each case starts from what the earlier ones left.
 */
#include "service_plugin/UnitTesting/Model/UtSynchronizeModel.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QMap>

namespace kvo {

namespace {

const QString kSynchronizeGroup = QStringLiteral("TestSynchronizeGroup");

// The changes of each case before its final pass (see runScenario).
const QMap<int, QStringList>& synchronizeScenarios()
{
    // A step names a copy (S source, T target) and a branch; a leading + only adds the proposal,
    // and "pass" synchronises in between. Cases 4 and 5 show the difference: in 4 the target
    // changes master after the source's change went round, in 5 both copies have changed before
    // they first synchronise.
    static const QMap<int, QStringList> scenarios = {
        {2, {"S master"}},
        {3, {"T master"}},
        {4, {"S master", "pass", "T master"}},
        {5, {"S master", "T master"}},
        {6, {"+S sourceProposal1"}},
        {7, {"T targetProposal1"}},
        {8, {"S sourceProposal2", "pass", "T targetProposal2"}},
        {9, {"S sourceProposal3", "T targetProposal3"}},
        {10, {"S sourceProposal1"}},
        {11, {"T sourceProposal1"}},
        {12, {"S sourceProposal1", "pass", "T sourceProposal1"}},
        {13, {"S sourceProposal1", "T sourceProposal1"}},
        {14, {"S master"}},
        {15, {"T master"}},
        {16, {"S sourceProposal1", "S master", "pass", "T sourceProposal1", "T master"}},
        {17, {"S sourceProposal1", "S master", "T sourceProposal1", "T master"}},
        {18, {"S master", "T sourceProposal1"}},
        {19, {"S sourceProposal1", "T master"}},
        {20, {"S sourceProposal1", "S sourceProposal2", "S sourceProposal3"}},
        {21, {"T targetProposal1", "T targetProposal2", "T targetProposal3"}},
        {22, {"S sourceProposal1", "S master"}},
        {23, {"T targetProposal1", "T master"}},
        {24, {"S sourceProposal1", "S master", "T targetProposal1"}},
    };
    return scenarios;
}

} // namespace

UtSynchronizeModel::UtSynchronizeModel()
{
    SetSetId(QStringLiteral("TKQ-4425"));
    SetName(QStringLiteral("Synchronize Model"));
}

UtSynchronizeModel::~UtSynchronizeModel() = default;

bool UtSynchronizeModel::Setup()
{
    return Guarded(logsrc::UtSynchronizeModel, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CreateModel(kstr_UT_MODEL_SYNC_SOURCE, {});
        m_group = m_record.AddGroup(kSynchronizeGroup);
        // The publish must come before the download, because the target copy is made from the
        // online model that it creates.
        m_record.Publish(kstr_UT_MODEL_SYNC_SOURCE, m_group);
        UnitTestManager::DownloadModel(m_group, kstr_UT_MODEL_SYNC_SOURCE, true, kstr_UT_MODEL_SYNC_TARGET,
                                       UnitTestManager::GetModelDirectory());
        // Throws when the publish did not reach the service: no case can run then.
        UnitTestManager::GetGroupModel(m_group, kstr_UT_MODEL_SYNC_SOURCE, m_model);
    });
}

bool UtSynchronizeModel::Cleanup()
{
    return Guarded(logsrc::UtSynchronizeModel, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        const QString folder = UnitTestManager::GetModelDirectory();
        UnitTestManager::DeleteModelData(kstr_UT_MODEL_SYNC_SOURCE, folder);
        UnitTestManager::DeleteModelData(kstr_UT_MODEL_SYNC_TARGET, folder);
        m_record.DeleteRecorded({m_group});
    });
}

void UtSynchronizeModel::Run(UtRunSet& runSet)
{
    UnitTestManager::SetAccessInfo(GetAccessInfo());
    const bool smoke = IsSmokeTest();
    // With always set, the smoke flag stays off and the case also belongs to a smoke run. The
    // number is padded to two digits, so 6 becomes P06.
    auto add = [&runSet, smoke](int first, int last, bool always) {
        for (int n = first; n <= last; ++n) {
            runSet.AddCase(QStringLiteral("P%1").arg(n, 2, 10, QLatin1Char('0')), !always && smoke);
        }
    };
    add(1, 1, true);
    add(2, 2, false);
    add(3, 3, true);
    add(4, 5, false);
    for (int n : {10, 11, 12, 13, 14}) {
        add(n, n, false);
    }
    add(15, 15, true);
    add(16, 19, false);
    // The listing is not in numeric order: 10 to 19 come before 6 to 9, and 20 to 24 close the
    // implemented cases.
    add(6, 6, true);
    add(7, 9, false);
    add(20, 24, false);
    for (int n = 25; n <= 36; ++n) {
        runSet.AddUnimplementedCase(QStringLiteral("P%1").arg(n));
    }
    RunListed(runSet);
    UnitTestManager::CloseModel();
}

// The source goes twice because the target's changes reach the service only in the second call;
// the third brings them back to the source. The results are collected first and combined at the
// end, so a failed call does not keep the later ones from running.
bool UtSynchronizeModel::synchronizeCopies()
{
    const bool source = UnitTestManager::SynchronizeModel(m_model, kstr_UT_MODEL_SYNC_SOURCE, QString(), {});
    const bool target = UnitTestManager::SynchronizeModel(m_model, kstr_UT_MODEL_SYNC_TARGET, QString(), {});
    const bool again = UnitTestManager::SynchronizeModel(m_model, kstr_UT_MODEL_SYNC_SOURCE, QString(), {});
    return source && target && again;
}

bool UtSynchronizeModel::runScenario(const QStringList& steps)
{
    WriteLine(QStringLiteral("(%1) Synchronize Model ...").arg(CaseKey()));
    const QString folder = UnitTestManager::GetModelDirectory();
    for (const QString& step : steps) {
        if (step == QLatin1String("pass")) {
            // The result of a pass in between is not counted; only the final one decides the case.
            // Case 4 thus makes six synchronisations, of which the last three are judged.
            synchronizeCopies();
            continue;
        }
        const bool addOnly = step.startsWith(QLatin1Char('+'));
        // For "+S sourceProposal1" the letter is read at position 1 and for "T master" at position
        // 0; a letter other than S means the target copy. The branch is everything after the first
        // space.
        const QString copy = step.mid(addOnly ? 1 : 0, 1) == QLatin1String("S") ? kstr_UT_MODEL_SYNC_SOURCE
                                                                                : kstr_UT_MODEL_SYNC_TARGET;
        const QString branch = step.section(QLatin1Char(' '), 1);
        if (addOnly) {
            UnitTestManager::AddProposal(copy, branch, QString());
        } else {
            UnitTestManager::AddMinorChange(copy, branch, folder);
        }
    }
    return synchronizeCopies();
}

bool UtSynchronizeModel::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const int number = CaseNumber(caseId);
    if (number == 1) {
        return synchronizeCopies();
    }
    const auto scenario = synchronizeScenarios().constFind(number);
    // A number without a table entry, such as 25, gives false before the iterator is dereferenced.
    // Comparing iterators from separate calls works because the table is one static map.
    return scenario != synchronizeScenarios().constEnd() && runScenario(*scenario);
}

} // namespace kvo
