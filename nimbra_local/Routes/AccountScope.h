#pragma once
// Who calls, in which account, with which rights: the roles Admin > Publisher > Author > Reader.
// An account administrator holds Admin in every group of the account; any other user holds the
// role of an accepted membership and nothing in groups where the invitation is still open.
// Every refusal is an ApiError: 403 for a missing right, 404 for what the account does not hold,
// 400 for a request that names no account.

#include "nimbra_local/Http/ServiceRequest.h"
#include "nimbra_local/Store/StoreRecords.h"

#include <string>

namespace nimbra {

class Store;

enum class Role
{
    None,
    Reader,
    Author,
    Publisher,
    Admin,
};

// The account part of an API path: "@me" or an account id; captured as one group.
constexpr const char* kScopePattern = "(@me|[0-9a-fA-F]{32})";

// "Admin", "Publisher", "Author", "Reader" exactly; anything else is None.
Role RoleFromText(const std::string& text);
std::string RoleText(Role role);
// A role allows itself and every lower one.
inline bool Covers(Role have, Role need)
{
    return need != Role::None && static_cast<int>(have) >= static_cast<int>(need);
}

// Whether listings show the model to the user: a model whose publish has not completed is listed
// to its publisher and the account's administrators only (who may still delete it).
inline bool IsListedTo(const ModelRecord& model, int64_t userId, bool accountAdmin)
{
    return model.publishingBy == 0 || model.publishingBy == userId || accountAdmin;
}

// The user's role in the group: Admin for the administrators of its account, the role of an
// accepted membership (never more than Publisher), else None.
Role RoleOf(Store& store, const GroupRecord& group, int64_t userId);

// The account and operation that an unsigned request names in its client information: the
// "X-YMR-ClientInfo" header, or the form field "ClientInfo" of the form endpoint.
struct ClientInfoFields
{
    std::string accountId;
    std::string opName;
};
ClientInfoFields ReadClientInfo(const ServiceRequest& request);
// Whether the client information names this operation. Where one method and path serve two
// operations (list and update), the operation name decides; without one, a call without body lists.
bool IsOperation(const ServiceRequest& request, const char* opName, bool withoutName);

class AccountScope
{
public:
    // The account of a path's scope: "@me" is the account of the client information, anything
    // else the account id itself. The caller must be a user of the account or a member of one of
    // its groups.
    static AccountScope Resolve(Store& store, const ServiceRequest& request, const std::string& scope);

    const AccountRecord& Account() const { return m_account; }
    const std::string& AccountId() const { return m_account.accountId; }
    int64_t UserId() const { return m_caller.userId; }
    const std::string& Login() const { return m_caller.loginName; }
    bool IsAdmin() const { return m_admin; }
    void RequireAdmin() const;

    // A group or model of this account; 404 with 0x1003 or 0x1202 otherwise (a model whose publish
    // has not completed is 404 to all but its publisher and the account's administrators).
    GroupRecord Group(int64_t groupId) const;
    ModelRecord Model(int64_t modelId) const;
    Role RoleIn(const GroupRecord& group) const;
    void Require(const GroupRecord& group, Role need) const;

private:
    AccountScope(Store& store, AccountRecord account, Caller caller, bool admin);

    Store* m_store;
    AccountRecord m_account;
    Caller m_caller;
    bool m_admin;
};

} // namespace nimbra
