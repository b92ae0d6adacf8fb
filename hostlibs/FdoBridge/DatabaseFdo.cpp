/*
 * Finds a provider by name and hands the creation of the store to it.
 */
#include "FdoBridge/DatabaseFdo.h"

#include "FdoBridge/LogSources.h"
#include "FdoBridge/ProviderRegistry.h"
#include "YMR_Core/Log.h"

namespace fdo {

bool DatabaseFdo::Create(const std::wstring& file, const std::wstring& provider)
{
    const std::shared_ptr<Provider> p = ProviderRegistry::Instance().Find(provider);
    if (!p) {
        KVO_LOG_ERROR(logsrc::DatabaseFdo, L"Unknown provider " + provider);
        return false;
    }
    // A failure from here on is returned without a log line here.
    return p->CreateStore(file);
}

} // namespace fdo
