/*
 * Deletes a proposal on the service and then asks for the deletion of one that does not exist.
 * Setup puts the proposal online and reads its checksum back into m_checksum, which DeleteOnline
 * needs to describe the proposal to the delete manager. Both cases run through DeleteOnline: P01
 * returns its result, N01 the inverse. Guarded turns an exception on the way into a false result.
 */
#include "service_plugin/UnitTesting/Model/UtDeleteProposal.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtDeleteProposal::UtDeleteProposal()
{
    SetSetId(QStringLiteral("TKQ-4818"));
    SetName(QStringLiteral("Delete Proposal"));
    // Stands until RunCase sets the first real case id.
    SetCurrentCaseId(QStringLiteral("None"));
}

UtDeleteProposal::~UtDeleteProposal() = default;

bool UtDeleteProposal::Setup()
{
    return Guarded(logsrc::UtDeleteProposal, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        m_group = m_record.AddGroup(QStringLiteral("TestDeleteProposalGroup"));
        UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL, {});
        m_record.Publish(kstr_UT_MODEL_WITH_PROPOSAL, m_group);
        // The proposal is added after the publication, so it is the synchronisation below that
        // brings it to the service. The model must be online before that call.
        UnitTestManager::AddProposal(kstr_UT_MODEL_WITH_PROPOSAL, kstr_UT_PROPOSAL, QString());
        UnitTestManager::SynchronizeModel(m_group, kstr_UT_MODEL_WITH_PROPOSAL, QString(), {kstr_UT_PROPOSAL},
                                          QString());
        QList<ModelInfo> models;
        if (!UnitTestManager::ListAccountModels(models)) {
            throw ServiceException(logsrc::UtDeleteProposal, __LINE__, SEC_INVALID_ARGUMENT,
                                   std::wstring(L"Cannot list proposals."));
        }
        // The test group's model: one of the same name in another group is not this run's.
        for (const ModelInfo& model : models) {
            if (model.GetModelName() == kstr_UT_MODEL_WITH_PROPOSAL &&
                model.GetGroupId() == m_group.GetGroupId()) {
                // The proposals are a map from name to checksum as the service lists them, so
                // finding the name here also shows that the synchronisation took the proposal up.
                const auto proposal = model.GetProposals().constFind(kstr_UT_PROPOSAL);
                if (proposal != model.GetProposals().constEnd()) {
                    m_checksum = proposal.value();
                    // Leaves the lambda, and so skips the exception at its end. Setup succeeds by
                    // this path alone.
                    return;
                }
                // The right model without the proposal ends the search and falls through to the
                // exception.
                break;
            }
        }
        throw ServiceException(logsrc::UtDeleteProposal, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"Proposal not found"));
    });
}

bool UtDeleteProposal::Cleanup()
{
    return Guarded(logsrc::UtDeleteProposal, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::DeleteModelData(kstr_UT_MODEL_WITH_PROPOSAL, QString());
        m_record.DeleteRecorded({m_group});
    });
}

void UtDeleteProposal::Run(UtRunSet& runSet)
{
    // Hands this set's access information to the shared manager before a case runs.
    UnitTestManager::SetAccessInfo(GetAccessInfo());
    runSet.AddCase(QStringLiteral("P01"));
    runSet.AddCase(QStringLiteral("N01"));
    RunListed(runSet);
}

bool UtDeleteProposal::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    case 1:
        return DeleteProposal();
    case -1:
        return DeleteMissingProposal();
    default:
        return false;
    }
}

// The line is the caller's, so Guarded is given the place of P01 or N01 rather than one place in
// this shared method.
bool UtDeleteProposal::DeleteOnline(const QString& proposal, int line)
{
    WriteLine(QStringLiteral("(%1) Deleting proposal '%2' ...").arg(CaseKey(), proposal));
    return Guarded(logsrc::UtDeleteProposal, line, [&] {
        ModelInfo model;
        // The model is looked up anew for each deletion, so the request carries the group's
        // present entry and not one kept from Setup.
        UnitTestManager::GetGroupModel(m_group, kstr_UT_MODEL_WITH_PROPOSAL, model);
        ModelManager* manager = UnitTestManager::GetModelManager();
        if (!manager) {
            throw ServiceException(logsrc::UtDeleteProposal, __LINE__, SEC_INVALID_ARGUMENT,
                                   std::wstring(L"The suite has no model manager."));
        }
        // N01 sends the checksum of the real proposal under the missing name, so the two requests
        // differ in the proposal's name. The context is a local object and lives just until this
        // lambda ends.
        DeleteProposalContext context{GetAccessInfo(), model, ModelProposalInfo(proposal, m_checksum)};
        manager->GetModelDeleteManager().DeleteModelProposal(&context);
    });
}

bool UtDeleteProposal::DeleteProposal()
{
    return DeleteOnline(kstr_UT_PROPOSAL, __LINE__);
}

bool UtDeleteProposal::DeleteMissingProposal()
{
    return !DeleteOnline(kstr_UT_PROPOSAL_NONEXISTING, __LINE__);
}

} // namespace kvo
