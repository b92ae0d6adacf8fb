/*
 * Publishes prepared local models into two test groups and judges the cases by whether the publish
 * went through. Setup makes the models and groups, Run lists the cases, and RunCase picks one by
 * its signed number and sends it through publish to the run record, which notes the online model
 * made. The cases lean on each other: a refusal because of a taken name needs an earlier case that
 * published that name. Cleanup removes the local copies except the large one and leaves the online
 * side to the record.
 */
#include "service_plugin/UnitTesting/Model/UtPublishModel.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kPublishLargeModel = QStringLiteral("Salzburg");
const QString kPublishGroup = QStringLiteral("TestPublishGroup");
const QString kPublishSecondGroup = QStringLiteral("TestPublishGroupSameModelName");

// The suffix counts from 0, so a count of 3 gives the proposal name followed by 0, 1 and 2; a
// count of 0 gives an empty list.
QStringList numberedProposals(int count)
{
    QStringList proposals;
    for (int i = 0; i < count; ++i) {
        proposals << kstr_UT_PROPOSAL + QString::number(i);
    }
    return proposals;
}

} // namespace

UtPublishModel::UtPublishModel()
{
    SetSetId(QStringLiteral("TKQ-4422"));
    SetName(QStringLiteral("Publish Model"));
}

UtPublishModel::~UtPublishModel() = default;

bool UtPublishModel::Setup()
{
    return Guarded(logsrc::UtPublishModel, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CreateModel(kstr_UT_MODEL, {});
        UnitTestManager::CreateModel(kstr_UT_MODEL.toUpper(), {});
        m_oneProposal = QStringList{kstr_UT_PROPOSAL};
        UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL, m_oneProposal);
        UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL1, m_oneProposal);
        // A smoke run skips these models and leaves both longer proposal lists empty, so a case
        // that needs one of them must carry the smoke flag in Run.
        if (!IsSmokeTest()) {
            UnitTestManager::CreateModel(kstr_UT_MODEL_EMPTY, {});
            // The large model stays between runs: an earlier run's publish is undone locally.
            UnitTestManager::CreateModel(kPublishLargeModel, {});
            UnitTestManager::ResetPublishStatus(kPublishLargeModel, UnitTestManager::GetModelDirectory());
            m_threeProposals = numberedProposals(3);
            UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL3, m_threeProposals);
            m_tenProposals = numberedProposals(10);
            UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL10, m_tenProposals);
        }
        m_publishGroup = m_record.AddGroup(kPublishGroup);
        m_secondGroup = m_record.AddGroup(kPublishSecondGroup);
    });
}

bool UtPublishModel::Cleanup()
{
    return Guarded(logsrc::UtPublishModel, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        const QString folder = UnitTestManager::GetModelDirectory();
        if (!IsSmokeTest()) {
            for (const QString& name :
                 {kstr_UT_MODEL_EMPTY, kstr_UT_MODEL_WITH_PROPOSAL3, kstr_UT_MODEL_WITH_PROPOSAL10}) {
                UnitTestManager::DeleteModelData(name, folder);
            }
        }
        for (const QString& name : {kstr_UT_MODEL, kstr_UT_MODEL.toUpper(), kstr_UT_MODEL_WITH_PROPOSAL1,
                                    kstr_UT_MODEL_WITH_PROPOSAL}) {
            UnitTestManager::DeleteModelData(name, folder);
        }
        // Both groups are passed on even if they existed before the run: the record looks in them
        // for this run's models but deletes only the groups it created.
        m_record.DeleteRecorded({m_publishGroup, m_secondGroup});
    });
}

void UtPublishModel::Run(UtRunSet& runSet)
{
    const bool smoke = IsSmokeTest();
    // The order matters: P05 must publish the plain name before N12 tries it in capitals, and P10
    // must take the name in the first group before N11 tries it there again.
    runSet.AddCase(QStringLiteral("N03"), smoke);
    runSet.AddCase(QStringLiteral("P05"));
    runSet.AddCase(QStringLiteral("P08"), smoke);
    runSet.AddCase(QStringLiteral("P09"), smoke);
    runSet.AddCase(QStringLiteral("P10"));
    runSet.AddCase(QStringLiteral("N11"), smoke);
    runSet.AddCase(QStringLiteral("N12"), smoke);
    runSet.AddCase(QStringLiteral("P11"), smoke);
    runSet.AddDisabledCase(QStringLiteral("P12"));
    runSet.AddCase(QStringLiteral("P13"));
    runSet.AddDisabledCase(QStringLiteral("P14"));
    runSet.AddCase(QStringLiteral("P15"), smoke);
    runSet.AddCase(QStringLiteral("P16"), smoke);
    RunListed(runSet);
}

bool UtPublishModel::publish(const QString& name, bool secondGroup, const QStringList& proposals)
{
    return m_record.Publish(name, secondGroup ? m_secondGroup : m_publishGroup, QString(), proposals);
}

bool UtPublishModel::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const QString folder = UnitTestManager::GetModelDirectory();
    // N cases come out negative and P cases positive, which keeps N11 (-11) apart from P11 (11).
    switch (CaseNumber(caseId)) {
    case -3: {
        // A service that cannot be reached: nothing is sent to the test service.
        AccessInfo unreachable(QStringLiteral("Invalid Service"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("Invalid Account"));
        UnitTestManager::SetAccessInfo(unreachable);
        const bool published = publish(kstr_UT_MODEL_EMPTY, false, {});
        // The suite's own access info has to be put back before returning, or the later cases
        // would still address the unreachable service.
        UnitTestManager::SetAccessInfo(GetAccessInfo());
        return !published;
    }
    case 5:
        return publish(kstr_UT_MODEL, false, {});
    case 8:
        return publish(kPublishLargeModel, false, {});
    case 9:
        return publish(kstr_UT_MODEL_EMPTY, false, {});
    case 10:
        return publish(kstr_UT_MODEL_WITH_PROPOSAL, false, m_oneProposal);
    case -11:
        // Clearing the local publish status first makes this a fresh publish of a name the group
        // already holds from P10; a failed reset fails the case.
        return UnitTestManager::ResetPublishStatus(kstr_UT_MODEL_WITH_PROPOSAL, folder) &&
               !publish(kstr_UT_MODEL_WITH_PROPOSAL, false, m_oneProposal);
    case -12:
        return !publish(kstr_UT_MODEL.toUpper(), false, {});
    case 11:
        // Only the group differs from N11: the name is still free in the second one, so the same
        // publish must succeed.
        return UnitTestManager::ResetPublishStatus(kstr_UT_MODEL_WITH_PROPOSAL, folder) &&
               publish(kstr_UT_MODEL_WITH_PROPOSAL, true, m_oneProposal);
    case 13:
        return publish(kstr_UT_MODEL_WITH_PROPOSAL1, false, {});
    case 15:
        return publish(kstr_UT_MODEL_WITH_PROPOSAL3, false, m_threeProposals);
    case 16:
        return publish(kstr_UT_MODEL_WITH_PROPOSAL10, false, m_tenProposals);
    default:
        return false;
    }
}

} // namespace kvo
