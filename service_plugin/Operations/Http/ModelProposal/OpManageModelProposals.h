#pragma once
// The proposal family: the proposals (branches) of one model,
// "/api/account/@me/group/<group id>/model/<model id>/proposal". Unsigned JSON; every call waits.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageModelProposals : public HttpOperation
{
    Q_OBJECT
public:
    OpManageModelProposals(const QString& name, const QString& version, HttpMethod method);
    ~OpManageModelProposals() override;

    using HttpOperation::Initialize;
    // A GroupId or ModelId below 1 throws 0x101 "No group models are specified." before anything
    // changes.
    void Initialize(const AccessInfo& access, const ModelInfo& model);
};

} // namespace kvo
