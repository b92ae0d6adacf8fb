#pragma once
// Every piece of the service's state goes through this interface: identities, sessions, sign-on
// consumers, accounts, groups and memberships, and the request log. The one implementation today
// keeps it in one SQLite file (SqliteStore); a server database would be a second class behind the
// same calls. Route families extend the interface with the calls their data needs.
//
// Implementations are safe to call from the server's worker threads. Failures of the storage
// itself throw std::runtime_error; absent rows are empty optionals or false, never exceptions.

#include "nimbra_local/Store/StoreRecords.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

class Store
{
public:
    virtual ~Store();

    // Runs work as one transaction: everything or, when it throws, nothing (the exception passes).
    virtual void Transaction(const std::function<void()>& work) = 0;

    // Identities. Put* insert or replace by key.
    virtual void PutUser(const UserRecord& user, const PasswordRecord& password) = 0;
    virtual std::optional<UserRecord> FindUser(int64_t userId) = 0;
    // Login names compare without regard to case.
    virtual std::optional<UserRecord> FindUserByLogin(const std::string& loginName) = 0;
    virtual std::optional<PasswordRecord> FindPassword(int64_t userId) = 0;

    // Sign-on consumers (the desktop application's key and secret).
    virtual void PutConsumer(const std::string& key, const std::string& secret) = 0;
    virtual std::optional<std::string> FindConsumerSecret(const std::string& key) = 0;

    // Sessions.
    virtual void PutSession(const SessionRecord& session) = 0;
    virtual std::optional<SessionRecord> FindSession(const std::string& token) = 0;
    virtual void ExpireSession(const std::string& token) = 0;
    // Every session of the user, or of everybody with userId 0; returns how many.
    virtual int ExpireSessionsOf(int64_t userId) = 0;
    virtual void DeleteSession(const std::string& token) = 0;

    // Accounts, groups and memberships.
    virtual void PutAccount(const AccountRecord& account) = 0;
    virtual std::optional<AccountRecord> FindAccount(const std::string& accountId) = 0;
    virtual void PutAccountAdmin(const std::string& accountId, int64_t userId) = 0;
    virtual bool IsAccountAdmin(const std::string& accountId, int64_t userId) = 0;
    virtual void PutGroup(const GroupRecord& group) = 0;
    virtual void PutGroupMember(int64_t groupId, int64_t userId, const std::string& role) = 0;
    // An administrator of the account or a member of one of its groups.
    virtual bool IsAccountMember(const std::string& accountId, int64_t userId) = 0;
    // The account's free-text note (diagnostic routes); nullopt when there is no such account.
    virtual std::optional<std::string> GetAccountNote(const std::string& accountId) = 0;
    virtual void SetAccountNote(const std::string& accountId, const std::string& note) = 0;

    // Request log, in arrival order; ids grow.
    virtual int64_t AppendRequestLog(const RequestLogEntry& entry) = 0;
    virtual std::vector<RequestLogEntry> ReadRequestLog(int64_t afterId) = 0;
    virtual void ClearRequestLog() = 0;
};

} // namespace nimbra
