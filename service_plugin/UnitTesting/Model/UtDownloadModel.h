#pragma once
// The model download test set ("Download Model", TKQ-4424): models published by Setup into a
// download group of its own (an empty one, the large model "Salzburg" of the model directory, one
// with a proposal of which only the main line is published, one with a non-Latin name) are
// downloaded into a download folder of the model directory. Cleanup removes the local models,
// the download folder, and what this run published (and the group when this run made it).

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtDownloadModel : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtDownloadModel();
    ~UtDownloadModel() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    UtRunRecord m_record;
    AccountGroupInfo m_group;
};

} // namespace kvo
