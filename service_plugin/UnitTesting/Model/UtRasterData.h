#pragma once
// The raster data test set ("Raster Data", TKQ-4998): a local model with imported orthophotos is
// published, downloaded under a second name, changed (its first import imported again) and
// synchronised, its second copy synchronised, one import removed and synchronised, and the online
// model deleted. The terrain textures travel with the model flows; the cases judge each flow by
// its result.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtRasterData : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtRasterData();
    ~UtRasterData() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    UtRunRecord m_record;
    AccountGroupInfo m_group;
    ModelInfo m_model;
};

} // namespace kvo
