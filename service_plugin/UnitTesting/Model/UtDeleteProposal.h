#pragma once
// The proposal deletion test set ("Delete Proposal", TKQ-4818): Setup publishes a model into a
// test group and synchronises a local proposal of it up to the service; P01 deletes that proposal
// on the service, N01 asks to delete one the model does not have and passes when the service
// refuses.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtDeleteProposal : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtDeleteProposal();
    ~UtDeleteProposal() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

    // P01: true when the proposal was deleted without an exception.
    bool DeleteProposal();
    // N01: true when the deletion of the missing proposal was refused.
    bool DeleteMissingProposal();

private:
    // Writes the step line, then deletes the proposal of the group's model (looked up by name).
    bool DeleteOnline(const QString& proposal, int line);

    UtRunRecord m_record;
    AccountGroupInfo m_group;
    QString m_checksum = QStringLiteral("None");
};

} // namespace kvo
