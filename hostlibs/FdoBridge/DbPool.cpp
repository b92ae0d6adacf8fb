/*
 * Keeps the table of open connections and their reference counts. Every connection has an entry
 * that owns it; a shared one is also listed under its key, so that a later call with the same key
 * finds it. Opening looks up the provider, turns the text into a connection string and connects,
 * and the entry starts with one reference. The release that brings the count to zero takes the
 * connection out of both maps and closes it. One mutex guards both maps, and connections are
 * opened and closed without holding it.
 */
#include "FdoBridge/DbPool.h"

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/LogSources.h"
#include "FdoBridge/NetworkConsent.h"
#include "FdoBridge/ProviderRegistry.h"
#include "FdoBridge/ProviderSqlite.h"
#include "YMR_Core/Log.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace fdo {

namespace {

// The caller's network consent is part of the key: a connection opened with it is never handed
// to a caller without it, nor the other way round.
using Key = std::tuple<std::wstring, std::wstring, std::wstring, bool, std::thread::id, bool>;

struct Entry
{
    std::unique_ptr<Database> db;
    int refs = 0;
    bool shared = false;
    Key key;
};

struct Pool
{
    // Held for every access to the two maps, which must change together: a pointer in shared has
    // its owner in entries.
    std::mutex mutex;
    std::map<Database*, Entry> entries;
    std::map<Key, Database*> shared;
};

Pool& pool()
{
    static Pool p;
    return p;
}

std::unique_ptr<Database> connect(const std::wstring& connection, const std::wstring& providerName,
                                  const std::wstring& configuration, bool writable)
{
    const std::wstring name = providerName.empty() ? ProviderSqlite::ProviderName() : providerName;
    const std::shared_ptr<Provider> provider = ProviderRegistry::Instance().Find(name);
    if (!provider) {
        KVO_LOG_ERROR(logsrc::DbPool, L"Unknown provider " + name);
        return nullptr;
    }
    ConnectionString cs(connection);
    // Text without a File entry and without any '=' is taken as a bare path: data.sqlite becomes
    // File=data.sqlite.
    if (!cs.Has(L"File") && connection.find(L'=') == std::wstring::npos) {
        cs = ConnectionString();
        cs.Set(L"File", connection);
    }
    return provider->Connect(cs, configuration, writable);
}

} // namespace

Database* DbPool::GetConnection(const Text& connection, const Text& provider, const Text& configuration,
                                bool writable)
{
    Pool& p = pool();
    // The texts go into the key as given, so an empty provider and the default provider's name
    // spelled out lead to two connections.
    const Key key(connection.value, provider.value, configuration.value, writable, std::this_thread::get_id(),
                  NetworkConsent::Granted());
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.shared.find(key);
        if (it != p.shared.end()) {
            ++p.entries[it->second].refs;
            return it->second;
        }
    }
    // Opened outside the lock: opening may wait for a busy file. Only this thread uses the key,
    // so no one else can have added it meanwhile.
    std::unique_ptr<Database> db = connect(connection.value, provider.value, configuration.value, writable);
    if (!db) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    Database* raw = db.get();
    p.entries[raw] = Entry{std::move(db), 1, true, key};
    p.shared[key] = raw;
    return raw;
}

Database* DbPool::CreateConnection(const Text& connection, const Text& provider, const Text& configuration,
                                   bool writable)
{
    std::unique_ptr<Database> db = connect(connection.value, provider.value, configuration.value, writable);
    if (!db) {
        return nullptr;
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    Database* raw = db.get();
    // The empty key is never looked up, because shared is false.
    p.entries[raw] = Entry{std::move(db), 1, false, Key()};
    return raw;
}

bool DbPool::AddRef(Database* db)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.entries.find(db);
    // Null is never an entry, so it ends here too; copying an empty DbHandle relies on this.
    if (it == p.entries.end()) {
        return false;
    }
    ++it->second.refs;
    return true;
}

bool DbPool::ReleaseConnection(Database* db)
{
    std::unique_ptr<Database> closing;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.entries.find(db);
        if (it == p.entries.end()) {
            return false;
        }
        if (--it->second.refs > 0) {
            return true;
        }
        if (it->second.shared) {
            // Uses the key stored at opening, not one made now, so a release from another thread
            // still removes the right listing. It must come before the entry, which holds the key,
            // is erased.
            p.shared.erase(it->second.key);
        }
        closing = std::move(it->second.db);
        p.entries.erase(it);
    }
    return true; // closing is closed here, outside the lock
}

void DbPool::CloseAllFreeConnections() {}

int DbPool::OpenCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return static_cast<int>(p.entries.size());
}

} // namespace fdo
