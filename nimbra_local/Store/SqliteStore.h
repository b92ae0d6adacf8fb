/*
 * Keeps the server's records behind the Store interface, with SQLite hidden from whoever includes
 * this header. The account and model calls take the same path: locked() takes the mutex and hands
 * the connection to a lambda, which prepares a statement, binds its values and runs it or reads
 * rows back. Transaction uses the same mutex, so store calls made from inside its work re-enter
 * the lock on the same thread. Results are built into records, optionals or vectors before the
 * lock is released, so no open statement reaches a caller.
 */
#pragma once
// The store in one SQLite file (WAL journal). One connection, serialised by a lock, so the
// server's worker threads may call it at once; a transaction holds the lock until it ends.
// The calls are spread over three sources: identities, sessions and the request log here;
// accounts, users, groups, preferences and messages in SqliteStoreAccounts.cpp; models and
// scenarios in SqliteStoreModels.cpp.

#include "nimbra_local/Store/Store.h"

#include <memory>
#include <mutex>

namespace nimbra {

// A forward declaration is enough here, because the class holds only a pointer to it; the sources
// include SqliteDb.h themselves.
class SqliteDb;

class SqliteStore : public Store
{
public:
    // Opens or creates the file and its tables; throws std::runtime_error when it cannot.
    explicit SqliteStore(const std::string& path);
    // Defined in a source file, since destroying the unique_ptr needs the complete SqliteDb type.
    ~SqliteStore() override;

    // The work may call other methods of this store, as DeleteAccountUser does. Long work keeps
    // the other threads waiting.
    void Transaction(const std::function<void()>& work) override;

    void PutUser(const UserRecord& user, const PasswordRecord& password) override;
    std::optional<UserRecord> FindUser(int64_t userId) override;
    std::optional<UserRecord> FindUserByLogin(const std::string& loginName) override;
    std::optional<UserRecord> FindUserByEmail(const std::string& email) override;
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
    std::vector<AccountRecord> ListAccountsOf(int64_t userId) override;
    int64_t AccountDiskUsage(const std::string& accountId) override;

    void PutAccountUser(const AccountUserRecord& user) override;
    // Only ever raises the admin flag; PutAccountUser can also clear it.
    void PutAccountAdmin(const std::string& accountId, int64_t userId) override;
    std::optional<AccountUserRecord> FindAccountUser(const std::string& accountId, int64_t userId) override;
    std::vector<AccountUserRecord> ListAccountUsers(const std::string& accountId) override;
    void DeleteAccountUser(const std::string& accountId, int64_t userId) override;
    bool IsAccountAdmin(const std::string& accountId, int64_t userId) override;
    bool IsAccountMember(const std::string& accountId, int64_t userId) override;

    void PutGroup(const GroupRecord& group) override;
    // Ignores the id in the record and returns the one SQLite assigned; PutGroup stores under the
    // id given.
    int64_t CreateGroup(const GroupRecord& group) override;
    std::optional<GroupRecord> FindGroup(int64_t groupId) override;
    std::optional<GroupRecord> FindGroupByName(const std::string& accountId,
                                               const std::string& name) override;
    std::vector<GroupRecord> ListGroups(const std::string& accountId) override;
    void DeleteGroup(int64_t groupId) override;

    // Leaves an existing membership as it is, whereas PutMember overwrites it.
    void PutGroupMember(int64_t groupId, int64_t userId, const std::string& role) override;
    void PutMember(const MemberRecord& member) override;
    std::optional<MemberRecord> FindMember(int64_t groupId, int64_t userId) override;
    std::vector<MemberRecord> ListMembers(int64_t groupId) override;
    std::vector<MemberRecord> ListMembershipsOf(int64_t userId) override;
    void DeleteMember(int64_t groupId, int64_t userId) override;

    int64_t CreateModel(const ModelRecord& model) override;
    void PutModel(const ModelRecord& model) override;
    std::optional<ModelRecord> FindModel(int64_t modelId) override;
    std::optional<ModelRecord> FindModelByName(int64_t groupId, const std::string& name) override;
    std::vector<ModelRecord> ListModels(int64_t groupId) override;
    std::vector<ModelRecord> ListUnfinishedModels() override;
    // With keepId the id is remembered under the group and name, and CreateModel hands it out
    // again for that pair.
    void DeleteModel(int64_t modelId, bool keepId) override;

    void PutProposal(const ProposalRecord& proposal) override;
    std::vector<ProposalRecord> ListProposals(int64_t modelId) override;
    // Returns whether a row was removed.
    bool DeleteProposal(int64_t modelId, const std::string& name) override;
    int64_t AppendHistory(const HistoryRecord& entry) override;
    // A bound of 0 leaves that end of the time range open.
    std::vector<HistoryRecord> ListHistory(int64_t modelId, int64_t from, int64_t to) override;
    void PutResource(const ResourceRecord& resource) override;
    std::optional<ResourceRecord> FindResource(int64_t modelId, const std::string& name) override;
    std::vector<ResourceRecord> ListResources(int64_t modelId) override;
    bool DeleteResource(int64_t modelId, const std::string& name) override;

    std::optional<PreferenceRecord> FindPreference(int64_t userId) override;
    void PutPreference(const PreferenceRecord& preference) override;

    void PutScenario(const ScenarioRecord& scenario) override;
    std::optional<ScenarioRecord> FindScenario(int64_t groupId, const std::string& name) override;
    std::vector<ScenarioRecord> ListScenarios(int64_t groupId) override;
    bool DeleteScenario(int64_t groupId, const std::string& name) override;

    std::optional<std::string> GetAccountNote(const std::string& accountId) override;
    void SetAccountNote(const std::string& accountId, const std::string& note) override;

    int64_t AppendEmail(const EmailRecord& email) override;
    std::vector<EmailRecord> ReadEmails(int64_t afterId) override;
    int64_t AppendNotification(const NotificationRecord& notification) override;
    std::vector<NotificationRecord> ReadNotifications(int64_t afterId) override;

    int64_t AppendRequestLog(const RequestLogEntry& entry) override;
    std::vector<RequestLogEntry> ReadRequestLog(int64_t afterId) override;
    void ClearRequestLog() override;

private:
    // Runs work under the store's lock with the connection.
    template <typename Work> auto locked(Work work)
    {
        // Recursive, because a call made within a transaction locks again on a thread that already
        // holds it; a plain mutex would hang or worse there.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The plain auto return type yields a value, never a reference, so the result outlives the
        // lock. A work that returns nothing is fine too.
        return work(*m_db);
    }

    // Declared before m_db, so it is destroyed after the connection.
    std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteDb> m_db;
    // A plain int with no protection of its own, so touch it only with m_mutex held.
    int m_transactionDepth = 0;
};

} // namespace nimbra
