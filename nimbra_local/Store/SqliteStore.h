#pragma once
// The store in one SQLite file (WAL journal). One connection, serialised by a lock, so the
// server's worker threads may call it at once; a transaction holds the lock until it ends.

#include "nimbra_local/Store/Store.h"

#include <memory>
#include <mutex>

namespace nimbra {

class SqliteDb;

class SqliteStore : public Store
{
public:
    // Opens or creates the file and its tables; throws std::runtime_error when it cannot.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;

    void Transaction(const std::function<void()>& work) override;

    void PutUser(const UserRecord& user, const PasswordRecord& password) override;
    std::optional<UserRecord> FindUser(int64_t userId) override;
    std::optional<UserRecord> FindUserByLogin(const std::string& loginName) override;
    std::optional<PasswordRecord> FindPassword(int64_t userId) override;

    void PutConsumer(const std::string& key, const std::string& secret) override;
    std::optional<std::string> FindConsumerSecret(const std::string& key) override;

    void PutSession(const SessionRecord& session) override;
    std::optional<SessionRecord> FindSession(const std::string& token) override;
    void ExpireSession(const std::string& token) override;
    int ExpireSessionsOf(int64_t userId) override;
    void DeleteSession(const std::string& token) override;

    void PutAccount(const AccountRecord& account) override;
    std::optional<AccountRecord> FindAccount(const std::string& accountId) override;
    void PutAccountAdmin(const std::string& accountId, int64_t userId) override;
    bool IsAccountAdmin(const std::string& accountId, int64_t userId) override;
    void PutGroup(const GroupRecord& group) override;
    void PutGroupMember(int64_t groupId, int64_t userId, const std::string& role) override;
    bool IsAccountMember(const std::string& accountId, int64_t userId) override;
    std::optional<std::string> GetAccountNote(const std::string& accountId) override;
    void SetAccountNote(const std::string& accountId, const std::string& note) override;

    int64_t AppendRequestLog(const RequestLogEntry& entry) override;
    std::vector<RequestLogEntry> ReadRequestLog(int64_t afterId) override;
    void ClearRequestLog() override;

private:
    std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteDb> m_db;
    int m_transactionDepth = 0;
};

} // namespace nimbra
