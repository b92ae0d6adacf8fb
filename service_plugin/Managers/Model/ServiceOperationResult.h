#pragma once
// What a model flow hands back instead of throwing: a code (0 success; 0x108 canceled, shown
// without a message; 0xC00 locked by another user; otherwise the failure's code) and the
// failure's message (empty on success).

#include "service_plugin/Exceptions/ServiceErrorCode.h"

#include <QString>

namespace kvo {

struct ServiceOperationResult
{
    ServiceErrorCode code = SEC_SUCCESS;
    QString message;

    bool IsSuccess() const { return code == SEC_SUCCESS; }
};

} // namespace kvo
