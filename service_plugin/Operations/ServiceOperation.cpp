#include "service_plugin/Operations/ServiceOperation.h"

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

} // namespace kvo
