/*
 * Lists, changes, adds and removes the users of an account. Users come from two sources, the
 * account's own user records and the members of its groups, and accountUsers merges them into the
 * one view that the list, update and delete handlers work on. Apart from the route by which
 * callers look themselves up, each handler demands an administrator before it reads the body.
 * Changes run in a store transaction, and the update and the removal end it by checking that an
 * administrator remains.
 */
#include "nimbra_local/Routes/AccountUserRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <map>
#include <set>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Added users and group members, by user id.
std::map<int64_t, AccountUserRecord> accountUsers(Store& store, const std::string& accountId)
{
    // The account's own records go in first, and emplace does not overwrite, so a membership never
    // replaces an administrator's entry with its admin = false. A user who is an administrator and
    // also belongs to two groups appears once, as administrator. Someone in several groups without
    // a record of their own takes the dates of the first group listed. The map also puts the
    // replies in ascending order of user id.
    std::map<int64_t, AccountUserRecord> users;
    for (const AccountUserRecord& user : store.ListAccountUsers(accountId)) {
        users[user.userId] = user;
    }
    for (const GroupRecord& group : store.ListGroups(accountId)) {
        for (const MemberRecord& member : store.ListMembers(group.groupId)) {
            users.emplace(member.userId, AccountUserRecord{accountId, member.userId, false, member.createdAt,
                                                           member.modifiedAt, member.modifiedBy});
        }
    }
    return users;
}

int64_t adminCount(Store& store, const std::string& accountId)
{
    // The account's own records suffice here, because accountUsers gives people known only through
    // a group no administrator flag.
    int64_t count = 0;
    for (const AccountUserRecord& user : store.ListAccountUsers(accountId)) {
        count += user.admin ? 1 : 0;
    }
    return count;
}

void keepAnAdministrator(Store& store, const std::string& accountId)
{
    // Meant to run after the writes and inside their transaction, relying on the exception to
    // abandon them. Judging the final state lets one request demote one administrator and promote
    // another in either order.
    if (adminCount(store, accountId) == 0) {
        throw ApiError(409, kErrorInvalidArgument, "An account needs at least one administrator.");
    }
}

UserRecord findUser(Store& store, const json& item)
{
    const int64_t userId = IntMember(item, "UserId");
    const std::string email = TextMember(item, "UserEmail");
    const std::string identity = TextMember(item, "HelixidId");
    std::optional<UserRecord> user;
    // The first key given wins, in the order UserId, UserEmail, HelixidId, and there is no second
    // attempt: a UserId that finds nobody is a 404 even if the e-mail would match. An identity
    // counts only when it consists of digits, and is then looked up as a user id.
    if (userId > 0) {
        user = store.FindUser(userId);
    } else if (!email.empty()) {
        user = store.FindUserByEmail(email);
    } else if (!identity.empty() && identity.find_first_not_of("0123456789") == std::string::npos) {
        user = store.FindUser(PathId(identity));
    }
    if (!user) {
        // Follows the same order as the lookup, so the message names the key that was actually
        // used.
        const std::string named = userId > 0 ? std::to_string(userId) : !email.empty() ? email : identity;
        throw ApiError::NotFound(kErrorUserMissing, "The user, \"" + named + "\", does not exist.");
    }
    return *user;
}

std::set<int64_t> idList(const json& ids)
{
    // The set drops repeated ids, and an empty array gives an empty set. A value such as 3.0 or
    // "3" is refused, since the JSON library does not hold either as an integer.
    std::set<int64_t> set;
    for (const json& id : ids) {
        if (!id.is_number_integer()) {
            throw ApiError::BadRequest("A user id is not a whole number.");
        }
        set.insert(id.get<int64_t>());
    }
    return set;
}

} // namespace

void AccountUserRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    const std::string path = std::string("/api/account/") + kScopePattern + "/user";

    AddApiRoute(router, "POST", path + "/@me", [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const auto users = accountUsers(store, scope.AccountId());
        ordered_json list = ordered_json::array();
        // Users known only through a group are found too, because the merged view is searched. No
        // match gives an empty list, not an error.
        const auto it = users.find(scope.UserId());
        if (it != users.end()) {
            list.push_back(AccountUserJson(store, it->second));
        }
        SetDecodedListReply(reply, list);
    });

    AddApiRoute(router, "POST", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        // Checked before the body is read, so a caller without the right gets the 403 even with a
        // malformed body.
        scope.RequireAdmin();
        const json items = ArrayBody(request);
        // Decides for requests that name no operation, by the shape of the first item: [3, 8] or
        // an empty array lists, [{"UserId": 3, "AdminFlag": 1}] updates. When a name is given it
        // decides instead, and objects sent for a listing then fail in idList.
        const bool objects = !items.empty() && items.front().is_object();
        if (!IsOperation(request, "updateaccountusers", objects)) {
            const std::set<int64_t> wanted = idList(items);
            ordered_json list = ordered_json::array();
            for (const auto& [userId, user] : accountUsers(store, scope.AccountId())) {
                // No ids means all users; an id that is not in the account is left out silently.
                if (wanted.empty() || wanted.count(userId)) {
                    list.push_back(AccountUserJson(store, user));
                }
            }
            SetDecodedListReply(reply, list);
            return;
        }
        const int64_t now = NowSeconds();
        store.Transaction([&] {
            // Read once before the loop, so each item is tested against the users as they were
            // when the transaction began. If one user is named twice, the later item's flag is the
            // last one written.
            const auto users = accountUsers(store, scope.AccountId());
            for (const json& item : items) {
                RequireObject(item, "An account user");
                const UserRecord user = findUser(store, item);
                const auto it = users.find(user.userId);
                if (it == users.end()) {
                    throw ApiError::NotFound(kErrorUserMissing, "The user, \"" + user.email +
                                                                    "\", is not a user of this account.");
                }
                // Starting from the merged entry preserves createdAt. For someone known only
                // through a group, this stores an account record that begins with the membership's
                // creation date.
                AccountUserRecord record = it->second;
                record.admin = IntMember(item, "AdminFlag") != 0;
                record.modifiedAt = now;
                record.modifiedBy = scope.Login();
                store.PutAccountUser(record);
            }
            // Must follow the loop: it reads the records that the loop has just written.
            keepAnAdministrator(store, scope.AccountId());
        });
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The users were updated."}});
    });

    AddApiRoute(router, "PUT", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        scope.RequireAdmin();
        const json items = ArrayBody(request);
        const int64_t now = NowSeconds();
        ordered_json added = ordered_json::array();
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "An account user");
                const UserRecord user = findUser(store, item);
                // Adding does not look the user up in the merged view; it is enough that findUser
                // knows them. The record is built anew, so the flag in the request replaces an
                // earlier one.
                AccountUserRecord record{
                    scope.AccountId(), user.userId, IntMember(item, "AdminFlag") != 0, now, now,
                    scope.Login()};
                // A user who already has a record keeps its creation time: added at 100 and again
                // at 200, the record has createdAt 100 and modifiedAt 200.
                if (const auto existing = store.FindAccountUser(scope.AccountId(), user.userId)) {
                    record.createdAt = existing->createdAt;
                }
                store.PutAccountUser(record);
                added.push_back(AccountUserJson(store, record));
            }
        });
        SetDecodedListReply(reply, added);
    });

    AddApiRoute(router, "DELETE", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        scope.RequireAdmin();
        // Ids are parsed and the caller's own id is ruled out before the transaction opens, so
        // neither refusal touches the store.
        const std::set<int64_t> ids = idList(ArrayBody(request));
        // An administrator who removed themselves would lock themselves out of the account.
        if (ids.count(scope.UserId())) {
            throw ApiError(409, kErrorInvalidArgument, "You cannot remove yourself from the account.");
        }
        store.Transaction([&] {
            const auto users = accountUsers(store, scope.AccountId());
            for (int64_t userId : ids) {
                // An unknown id fails the whole request, unlike in the listing, and can do so
                // after earlier ids were deleted; the deletions therefore share one transaction.
                if (!users.count(userId)) {
                    throw ApiError::NotFound(kErrorUserMissing, "The user " + std::to_string(userId) +
                                                                    " is not a user of this account.");
                }
                store.DeleteAccountUser(scope.AccountId(), userId);
            }
            keepAnAdministrator(store, scope.AccountId());
        });
        // Reached only when every id was found and the administrator check passed.
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The users were deleted."}});
    });
}

} // namespace nimbra
