/*
 * Keeps complete connection strings in memory so that one read back without its password can be
 * completed again. Strings that differ only in their password share a key, and the latest one
 * stored wins.
 */
#include "core_api/Import/CredentialCache.h"

#include "YMR_Data/DataSource.h"

namespace kvo::api {

CredentialCache& CredentialCache::Instance()
{
    // Built at the first call; the language makes this initialisation thread-safe.
    static CredentialCache cache;
    return cache;
}

std::wstring CredentialCache::KeyOf(const std::wstring& connection)
{
    return kvo::DataSource::replaceConnectionCredentials(connection, nullptr, L"");
}

void CredentialCache::store(const std::wstring& connection)
{
    const std::wstring key = KeyOf(connection);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[key] = connection;
}

bool CredentialCache::lookup(const std::wstring& connection, std::wstring& out) const
{
    // The key is worked out before locking, so the mutex covers only the map.
    const std::wstring key = KeyOf(connection);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return false;
    }
    out = it->second;
    return true;
}

void CredentialCache::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

} // namespace kvo::api
