#pragma once
// Disconnects a local model from the service by removing its repository's remote "origin"; a
// model without one succeeds at once. Tells no progress.

#include "service_plugin/Operations/Git/GitOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpResetModelPublishStatus : public GitOperation
{
    Q_OBJECT
public:
    OpResetModelPublishStatus();
    ~OpResetModelPublishStatus() override;

    bool Execute() override;
};

} // namespace kvo
