#pragma once
// The model deletion test set ("Delete Model", TKQ-4426): online models of a test group are
// deleted (an empty one, one with a non-Latin name, one published from a model with a proposal);
// the local copy of the deleted empty model is disconnected, published again, synchronised and
// deleted once more. Each deletion looks its model up by name in the group when it runs, so it
// deletes the model the group holds then (after the republication, the new one).

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtDeleteModel : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtDeleteModel();
    ~UtDeleteModel() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    // The group's model of that name that this run published, deleted; false without a request
    // when there is none.
    bool DeleteGroupModel(const QString& name);

    UtRunRecord m_record;
    AccountGroupInfo m_group;
};

} // namespace kvo
