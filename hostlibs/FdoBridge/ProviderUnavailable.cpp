/*
 * Both operations log the provider's name with the reason given at construction and then fail
 * through the return value, a null database or false, so callers must test the result rather than
 * expect an exception.
 */
#include "FdoBridge/ProviderUnavailable.h"

#include "FdoBridge/LogSources.h"
#include "YMR_Core/Log.h"

namespace fdo {

ProviderUnavailable::ProviderUnavailable(std::wstring name, std::wstring reason)
    : m_name(std::move(name)), m_reason(std::move(reason))
{
}

std::unique_ptr<Database> ProviderUnavailable::Connect(const ConnectionString&, const std::wstring&, bool)
{
    KVO_LOG_ERROR(logsrc::ProviderUnavailable, L"The provider " + m_name + L" is not available: " + m_reason);
    return nullptr;
}

bool ProviderUnavailable::CreateStore(const std::wstring&)
{
    KVO_LOG_ERROR(logsrc::ProviderUnavailable, L"The provider " + m_name + L" is not available: " + m_reason);
    return false;
}

} // namespace fdo
