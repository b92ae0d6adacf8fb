/*
 * Determines the account of a request and the rights its caller has there. ReadClientInfo extracts
 * the account and operation, Resolve checks that the account exists and that the caller belongs to
 * it, and the resulting scope then answers questions about groups, models and roles. The
 * constructor is private, so outside code obtains a scope through Resolve and its checks. The
 * administrator flag is fixed at that moment, while group roles are read from the store at each
 * call. A scope keeps a pointer to the store, which must outlive it.
 */
#include "nimbra_local/Routes/AccountScope.h"

#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

namespace nimbra {

Role RoleFromText(const std::string& text)
{
    if (text == "Admin") {
        return Role::Admin;
    }
    if (text == "Publisher") {
        return Role::Publisher;
    }
    if (text == "Author") {
        return Role::Author;
    }
    if (text == "Reader") {
        return Role::Reader;
    }
    return Role::None;
}

std::string RoleText(Role role)
{
    // Without a default label, a compiler that warns about unhandled enum values points out a role
    // added without a text. None falls through to the empty string.
    switch (role) {
    case Role::Admin:
        return "Admin";
    case Role::Publisher:
        return "Publisher";
    case Role::Author:
        return "Author";
    case Role::Reader:
        return "Reader";
    case Role::None:
        break;
    }
    return std::string();
}

Role RoleOf(Store& store, const GroupRecord& group, int64_t userId)
{
    // Tested before the membership, so an administrator needs no membership in the group.
    if (store.IsAccountAdmin(group.accountId, userId)) {
        return Role::Admin;
    }
    const std::optional<MemberRecord> member = store.FindMember(group.groupId, userId);
    if (!member || member->status != "Accepted") {
        return Role::None;
    }
    const Role role = RoleFromText(member->role);
    // A membership never carries the administrator's rights; only the account grants them.
    return role == Role::Admin ? Role::Publisher : role;
}

ClientInfoFields ReadClientInfo(const ServiceRequest& request)
{
    // The sources are tried in order: header, form field, query. The next one is read only when
    // the previous is empty; a header that is present but malformed is not replaced by the query.
    std::string text = request.Header("X-YMR-ClientInfo");
    if (text.empty() && request.MediaType() == "application/x-www-form-urlencoded") {
        text = FormField(request.body, "ClientInfo");
    }
    if (text.empty()) {
        text = request.QueryItem("ClientInfo");
    }
    ClientInfoFields fields;
    // Text that does not parse yields a discarded value, which is not an object, so both fields
    // stay empty and no exception leaves this function. Callers notice it later, for instance as
    // the 400 in Resolve.
    const auto info = nlohmann::json::parse(text, nullptr, false);
    if (info.is_object()) {
        // A member of the wrong type reads the same as a missing one.
        const auto member = [&](const char* key) {
            const auto it = info.find(key);
            return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        fields.accountId = member("AccountId");
        fields.opName = member("OpName");
    }
    return fields;
}

bool IsOperation(const ServiceRequest& request, const char* opName, bool withoutName)
{
    // withoutName is the answer for a request that names no operation; a name that is present must
    // match exactly.
    const std::string name = ReadClientInfo(request).opName;
    return name.empty() ? withoutName : name == opName;
}

AccountScope::AccountScope(Store& store, AccountRecord account, Caller caller, bool admin)
    : m_store(&store), m_account(std::move(account)), m_caller(std::move(caller)), m_admin(admin)
{
}

AccountScope AccountScope::Resolve(Store& store, const ServiceRequest& request, const std::string& scope)
{
    const std::string accountId = scope == "@me" ? ReadClientInfo(request).accountId : scope;
    if (accountId.empty()) {
        throw ApiError::BadRequest("The request names no account: its client information has no AccountId.");
    }
    // Existence is checked before membership: an unknown account gives a 404, a known one to which
    // the caller does not belong a 403.
    const std::optional<AccountRecord> account = store.FindAccount(accountId);
    if (!account) {
        throw ApiError::NotFound(kErrorAccountMissing, "The account, \"" + accountId + "\", does not exist.");
    }
    // The caller is dereferenced without a test, so the request must have been given one before
    // Resolve runs.
    const int64_t userId = request.caller->userId;
    if (!store.IsAccountMember(accountId, userId)) {
        throw ApiError::Forbidden("You are not a user of the account \"" + account->accountName + "\".");
    }
    return AccountScope(store, *account, *request.caller, store.IsAccountAdmin(accountId, userId));
}

void AccountScope::RequireAdmin() const
{
    if (!m_admin) {
        throw ApiError::Forbidden("You do not have the permissions to perform this operation: only an "
                                  "administrator of the account \"" +
                                  m_account.accountName + "\" may.");
    }
}

GroupRecord AccountScope::Group(int64_t groupId) const
{
    const std::optional<GroupRecord> group = m_store->FindGroup(groupId);
    // A group of another account gets the same 404 as one that does not exist, so the reply does
    // not tell them apart.
    if (!group || group->accountId != m_account.accountId) {
        throw ApiError::NotFound(kErrorInvalidGroup,
                                 "The account has no group " + std::to_string(groupId) + ".");
    }
    return *group;
}

ModelRecord AccountScope::Model(int64_t modelId) const
{
    const std::optional<ModelRecord> model = m_store->FindModel(modelId);
    // A model whose publish has not completed exists for its publisher and the administrators only.
    if (!model || Group(model->groupId).accountId != m_account.accountId ||
        !IsListedTo(*model, m_caller.userId, m_admin)) {
        throw ApiError::NotFound(kErrorModelMissing, "The model does not exist on the service.");
    }
    return *model;
}

Role AccountScope::RoleIn(const GroupRecord& group) const
{
    // A group of another account gives None even if the caller administers that account: a scope
    // grants rights in its own account only.
    return group.accountId == m_account.accountId ? RoleOf(*m_store, group, m_caller.userId) : Role::None;
}

void AccountScope::Require(const GroupRecord& group, Role need) const
{
    // Covers compares the enum's order: an Author (2) asked for Publisher (3) is refused, an Admin
    // (4) passes. Reordering the enum would change the rights.
    if (!Covers(RoleIn(group), need)) {
        throw ApiError::Forbidden("You do not have the permissions to perform this operation: it needs the "
                                  "role " +
                                  RoleText(need) + " in the group \"" + group.groupName + "\".");
    }
}

} // namespace nimbra
