#pragma once
// What deleting a proposal of an online model needs.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelProposalInfo.h"

namespace kvo {

struct DeleteProposalContext
{
    AccessInfo accessInfo;
    ModelInfo modelInfo;
    ModelProposalInfo proposal;
};

} // namespace kvo
