#pragma once
// Every piece of the service's state goes through this interface: identities, sessions, sign-on
// consumers, accounts and their users, groups and memberships, models with their proposals,
// history and resource records, preferences, scenario packages, the e-mails and notifications
// the service was asked to send, and the request log. Rights are the callers' business: the
// store checks nothing but its keys. The one implementation today keeps it in one SQLite file
// (SqliteStore); a server database would be a second class behind the same calls. Route families
// extend the interface with the calls their data needs.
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
    // E-mail addresses compare without regard to case.
    virtual std::optional<UserRecord> FindUserByEmail(const std::string& email) = 0;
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

    // Accounts. PutAccount inserts or replaces by id.
    virtual void PutAccount(const AccountRecord& account) = 0;
    virtual std::optional<AccountRecord> FindAccount(const std::string& accountId) = 0;
    // The accounts that the user is a user of (administrator or not) or a group member of.
    virtual std::vector<AccountRecord> ListAccountsOf(int64_t userId) = 0;
    // Bytes held by the account's models and scenario packages.
    virtual int64_t AccountDiskUsage(const std::string& accountId) = 0;

    // Users of accounts. An account administrator is an account user with the admin flag.
    virtual void PutAccountUser(const AccountUserRecord& user) = 0;
    virtual void PutAccountAdmin(const std::string& accountId, int64_t userId) = 0;
    virtual std::optional<AccountUserRecord> FindAccountUser(const std::string& accountId,
                                                             int64_t userId) = 0;
    virtual std::vector<AccountUserRecord> ListAccountUsers(const std::string& accountId) = 0;
    // Also ends the user's memberships of the account's groups.
    virtual void DeleteAccountUser(const std::string& accountId, int64_t userId) = 0;
    virtual bool IsAccountAdmin(const std::string& accountId, int64_t userId) = 0;
    // An account user or a member of one of its groups.
    virtual bool IsAccountMember(const std::string& accountId, int64_t userId) = 0;

    // Groups. CreateGroup gives the new group the next free id and returns it.
    virtual void PutGroup(const GroupRecord& group) = 0;
    virtual int64_t CreateGroup(const GroupRecord& group) = 0;
    virtual std::optional<GroupRecord> FindGroup(int64_t groupId) = 0;
    // Names compare without regard to case.
    virtual std::optional<GroupRecord> FindGroupByName(const std::string& accountId,
                                                       const std::string& name) = 0;
    virtual std::vector<GroupRecord> ListGroups(const std::string& accountId) = 0;
    // Also deletes the group's memberships, models and scenarios.
    virtual void DeleteGroup(int64_t groupId) = 0;

    // Memberships. PutGroupMember adds an accepted member (fixtures).
    virtual void PutGroupMember(int64_t groupId, int64_t userId, const std::string& role) = 0;
    virtual void PutMember(const MemberRecord& member) = 0;
    virtual std::optional<MemberRecord> FindMember(int64_t groupId, int64_t userId) = 0;
    virtual std::vector<MemberRecord> ListMembers(int64_t groupId) = 0;
    virtual std::vector<MemberRecord> ListMembershipsOf(int64_t userId) = 0;
    virtual void DeleteMember(int64_t groupId, int64_t userId) = 0;

    // Models. CreateModel gives the id that a model of that name deleted from that group with
    // keepId had, else the next free id, and returns it; PutModel keeps the given id.
    virtual int64_t CreateModel(const ModelRecord& model) = 0;
    virtual void PutModel(const ModelRecord& model) = 0;
    virtual std::optional<ModelRecord> FindModel(int64_t modelId) = 0;
    // Names compare without regard to case.
    virtual std::optional<ModelRecord> FindModelByName(int64_t groupId, const std::string& name) = 0;
    virtual std::vector<ModelRecord> ListModels(int64_t groupId) = 0;
    // Models whose first publish has not completed, of every group.
    virtual std::vector<ModelRecord> ListUnfinishedModels() = 0;
    // Also deletes the model's proposals, history and resource records. keepId: the next model of
    // that name in that group gets the id back.
    virtual void DeleteModel(int64_t modelId, bool keepId) = 0;

    // Proposals (by model and name), history and resource records of models.
    virtual void PutProposal(const ProposalRecord& proposal) = 0;
    virtual std::vector<ProposalRecord> ListProposals(int64_t modelId) = 0;
    virtual bool DeleteProposal(int64_t modelId, const std::string& name) = 0;
    virtual int64_t AppendHistory(const HistoryRecord& entry) = 0;
    // Oldest first; times from and to (inclusive) are 0 when open.
    virtual std::vector<HistoryRecord> ListHistory(int64_t modelId, int64_t from, int64_t to) = 0;
    virtual void PutResource(const ResourceRecord& resource) = 0;
    virtual std::optional<ResourceRecord> FindResource(int64_t modelId, const std::string& name) = 0;
    virtual std::vector<ResourceRecord> ListResources(int64_t modelId) = 0;
    virtual bool DeleteResource(int64_t modelId, const std::string& name) = 0;

    // User preferences.
    virtual std::optional<PreferenceRecord> FindPreference(int64_t userId) = 0;
    virtual void PutPreference(const PreferenceRecord& preference) = 0;

    // Scenario packages of groups, by group and name.
    virtual void PutScenario(const ScenarioRecord& scenario) = 0;
    virtual std::optional<ScenarioRecord> FindScenario(int64_t groupId, const std::string& name) = 0;
    virtual std::vector<ScenarioRecord> ListScenarios(int64_t groupId) = 0;
    virtual bool DeleteScenario(int64_t groupId, const std::string& name) = 0;

    // The account's free-text note (diagnostic routes); nullopt when there is no such account.
    virtual std::optional<std::string> GetAccountNote(const std::string& accountId) = 0;
    virtual void SetAccountNote(const std::string& accountId, const std::string& note) = 0;

    // E-mails and notifications the service was asked to send, in arrival order; ids grow.
    virtual int64_t AppendEmail(const EmailRecord& email) = 0;
    virtual std::vector<EmailRecord> ReadEmails(int64_t afterId) = 0;
    virtual int64_t AppendNotification(const NotificationRecord& notification) = 0;
    virtual std::vector<NotificationRecord> ReadNotifications(int64_t afterId) = 0;

    // Request log, in arrival order; ids grow.
    virtual int64_t AppendRequestLog(const RequestLogEntry& entry) = 0;
    virtual std::vector<RequestLogEntry> ReadRequestLog(int64_t afterId) = 0;
    virtual void ClearRequestLog() = 0;
};

} // namespace nimbra
