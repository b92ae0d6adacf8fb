#pragma once
// What deleting an online model needs; sendNotification (set by whoever fills the context) posts
// "Model \"<name>\" has been deleted." to the group.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"

namespace kvo {

struct DeleteModelContext
{
    AccessInfo accessInfo;
    ModelInfo modelInfo;
    bool sendNotification;
};

} // namespace kvo
