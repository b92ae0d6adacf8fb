/*
 * Holds the outcome fields of a service call and turns a failed Execute into an exception for
 * callers that prefer one.
 */
#include "service_plugin/Operations/ServiceOperation.h"

#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

ServiceOperation::ServiceOperation() = default;

ServiceOperation::ServiceOperation(const QString& name, const QString& version)
    : m_name(name), m_version(version)
{
}

ServiceOperation::~ServiceOperation() = default;

void ServiceOperation::Reset()
{
    m_running = false;
    m_errorCode = static_cast<ServiceErrorCode>(NoErrorCode);
    m_httpStatus = -1;
    m_errorMessage.clear();
}

void ServiceOperation::ExecuteOrThrow(const LogSource& source, ServiceErrorCode code, int line)
{
    if (!Execute()) {
        // The exception carries the caller's code; the service's own code stays readable through
        // GetErrorCode.
        throw ServiceException(source, line, code, m_errorMessage.toStdWString());
    }
}

} // namespace kvo
