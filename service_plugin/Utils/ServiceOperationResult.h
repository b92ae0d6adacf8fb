#pragma once
// The outcome of an asynchronous model operation, returned by value: a code (0 success, 0x108
// canceled, 0xC00 model locked by another user, others failures) and a message for the user
// (empty on success).

#include <QString>

namespace kvo {

struct ServiceOperationResult
{
    int code = 0;
    QString message;

    bool Succeeded() const { return code == 0; }
};

} // namespace kvo
