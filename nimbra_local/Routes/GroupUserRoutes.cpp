/*
 * Keeps the membership records of one group: who is invited, with which role, and whether the
 * invitation was accepted. An administrator's invitation creates the record, updates by the
 * administrator or the member move it between its states, and a delete drops it. The handlers
 * resolve scope and group first and then check rights, per item where members may act on their own
 * record. The items of one writing request share one store transaction.
 */
#include "nimbra_local/Routes/GroupUserRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <set>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The states are stored and compared as this exact text. "Removed" is a state of a record that
// still exists: its user can no longer list the group but can be invited again.
const char* const kPending = "Pending";
const char* const kAccepted = "Accepted";
const char* const kRemoved = "Removed";

// Returns the text rather than the Role, because member records store roles as text. Text that
// RoleFromText reads as no role is refused, and so is the administrator role, which belongs to the
// account and not to a group.
std::string assignableRole(const std::string& text)
{
    if (text.empty()) {
        throw ApiError(400, kErrorInvalidRole, "A group user needs a role.");
    }
    const Role role = RoleFromText(text);
    if (role == Role::None || role == Role::Admin) {
        throw ApiError(400, kErrorInvalidRole, "The user role \"" + text + "\" is invalid.");
    }
    return text;
}

// The comparison is exact, so "pending" in lower case is refused.
void requireStatus(const std::string& status)
{
    if (status != kPending && status != kAccepted && status != kRemoved) {
        throw ApiError::BadRequest("\"" + status + "\" is no membership state.");
    }
}

// "GroupId" may be left out of an item, in which case the group of the path stands in. An item
// that names group 8 in a request for group 5 is refused rather than applied to either.
void requireGroupOf(const json& item, const GroupRecord& group)
{
    const int64_t groupId = IntMember(item, "GroupId", group.groupId);
    if (groupId != group.groupId) {
        throw ApiError(400, kErrorInvalidGroup, "The account group ID is invalid.");
    }
}

// Finds a member in any state, so a removed one can still be updated. The caller gets a copy, and
// changes to it count only once PutMember stores them.
MemberRecord memberOf(Store& store, const GroupRecord& group, int64_t userId)
{
    const std::optional<MemberRecord> member = store.FindMember(group.groupId, userId);
    if (!member) {
        throw ApiError::NotFound(kErrorUserMissing, "The user " + std::to_string(userId) +
                                                        " is not a member of the group \"" + group.groupName +
                                                        "\".");
    }
    return *member;
}

UserRecord invitedUser(Store& store, const json& item)
{
    const int64_t userId = IntMember(item, "UserId");
    const std::string email = TextMember(item, "UserEmail");
    // A positive "UserId" wins over "UserEmail" when both are sent. The error text names whichever
    // of the two was used. An invitation does not create users, so an unknown one is an error.
    const std::optional<UserRecord> user = userId > 0 ? store.FindUser(userId) : store.FindUserByEmail(email);
    if (!user) {
        throw ApiError::NotFound(kErrorUserMissing, "The user, \"" +
                                                        (userId > 0 ? std::to_string(userId) : email) +
                                                        "\", does not exist.");
    }
    return *user;
}

// One item of an update, by the administrator or by the member itself.
void update(Store& store, const AccountScope& scope, const GroupRecord& group, const json& item, int64_t now)
{
    RequireObject(item, "A group user");
    requireGroupOf(item, group);
    MemberRecord member = memberOf(store, group, IntMember(item, "UserId"));
    // Independent of being an administrator: one who edits their own membership passes both kinds
    // of checks below.
    const bool self = member.userId == scope.UserId();
    if (!scope.IsAdmin() && !self) {
        throw ApiError::Forbidden("You do not have the permissions to perform this operation: only an "
                                  "administrator changes the memberships of others.");
    }
    const std::string role = TextMember(item, "GroupUserRole");
    // Only a real change needs the right to change roles. A member can therefore send its record
    // back with its current role and alter just the state.
    if (!role.empty() && role != member.role) {
        if (!scope.IsAdmin()) {
            throw ApiError::Forbidden("You do not have the permissions to change your own role.");
        }
        member.role = assignableRole(role);
    }
    const std::string status = TextMember(item, "GroupStatus");
    // Sending the current state again changes nothing, so the reject flag keeps its value too.
    if (!status.empty() && status != member.status) {
        requireStatus(status);
        // Holds for administrators as well. With the next check, "Removed" remains the one state
        // that both the member and an administrator can set.
        if (status == kAccepted && !self) {
            throw ApiError::Forbidden("Only the invited user can accept an invitation.");
        }
        if (status == kPending && !scope.IsAdmin()) {
            throw ApiError::Forbidden("Only an administrator can invite again.");
        }
        member.status = status;
        // Set only when members remove themselves, which tells a refusal from a removal by an
        // administrator. Any later change of state, such as a new invitation, clears it again.
        member.rejectFlag = status == kRemoved && self ? 1 : 0;
    }
    // From a member these two keys are ignored without an error. For an administrator a missing
    // key keeps the stored text, while a key with empty text overwrites it.
    if (scope.IsAdmin()) {
        if (item.contains("GroupInvitation")) {
            member.invitation = TextMember(item, "GroupInvitation");
        }
        if (item.contains("FernwaveInvitationUrl")) {
            member.invitationUrl = TextMember(item, "FernwaveInvitationUrl");
        }
    }
    member.modifiedAt = now;
    member.modifiedBy = scope.Login();
    // The one write of the function, after all checks, so an item that throws has stored nothing
    // of itself.
    store.PutMember(member);
}

} // namespace

void GroupUserRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    const std::string path = std::string("/api/account/") + kScopePattern + "/group/([0-9]+)/user";

    AddApiRoute(router, "POST", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        const json items = ArrayBody(request);
        // List and update share this route, and the first item's type hints at which is meant:
        // [12, 15] asks for two members, [{...}] updates. An empty array counts as a list request
        // for all members.
        const bool objects = !items.empty() && items.front().is_object();
        if (IsOperation(request, "updategroupusers", objects)) {
            const int64_t now = NowSeconds();
            store.Transaction([&] {
                for (const json& item : items) {
                    update(store, scope, group, item, now);
                }
            });
            reply.SetJson({{"ErrorCode", 0}, {"Message", "The group users were updated."}});
            return;
        }
        // Administrators need no membership of their own. A "Pending" member passes too, so
        // invited users can see the group before they accept.
        const std::optional<MemberRecord> own = store.FindMember(group.groupId, scope.UserId());
        if (!scope.IsAdmin() && (!own || own->status == kRemoved)) {
            throw ApiError::Forbidden("You are not a member of the group \"" + group.groupName + "\".");
        }
        std::set<int64_t> wanted;
        for (const json& id : items) {
            if (!id.is_number_integer()) {
                throw ApiError::BadRequest("A user id is not a whole number.");
            }
            wanted.insert(id.get<int64_t>());
        }
        ordered_json list = ordered_json::array();
        for (const MemberRecord& member : store.ListMembers(group.groupId)) {
            // Ids that match no member are skipped without an error.
            if (wanted.empty() || wanted.count(member.userId)) {
                list.push_back(MemberJson(store, member, group));
            }
        }
        SetDecodedListReply(reply, list);
    });

    AddApiRoute(router, "PUT", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        // Checked once for the whole request, as nobody but an administrator invites, not even for
        // themselves.
        scope.RequireAdmin();
        const json items = ArrayBody(request);
        const int64_t now = NowSeconds();
        ordered_json added = ordered_json::array();
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "A group user");
                requireGroupOf(item, group);
                const UserRecord user = invitedUser(store, item);
                const std::optional<MemberRecord> existing = store.FindMember(group.groupId, user.userId);
                // A "Pending" member counts as a member already, so only a "Removed" one can be
                // invited anew. A user listed twice in one request fails here as well, since the
                // first round has stored the record.
                if (existing && existing->status != kRemoved) {
                    throw ApiError(409, kErrorInvalidArgument,
                                   "The user \"" + user.email + "\" is a member of the group \"" +
                                       group.groupName + "\" already.");
                }
                // Starts from a blank record, so nothing of an earlier "Removed" membership
                // carries over, its creation time included.
                MemberRecord member;
                member.groupId = group.groupId;
                member.userId = user.userId;
                member.role = assignableRole(TextMember(item, "GroupUserRole"));
                // An account administrator holds every right already; anybody else accepts first.
                const bool admin = store.IsAccountAdmin(scope.AccountId(), user.userId);
                member.status = admin ? kAccepted : kPending;
                member.invitation = TextMember(item, "GroupInvitation");
                member.invitationUrl = TextMember(item, "FernwaveInvitationUrl");
                member.createdAt = member.modifiedAt = now;
                member.modifiedBy = scope.Login();
                store.PutMember(member);
                // The user joins the account on invitation, before accepting. An existing account
                // record is left untouched, as overwriting it would replace its stored values with
                // the defaults given here.
                if (!store.FindAccountUser(scope.AccountId(), user.userId)) {
                    store.PutAccountUser({scope.AccountId(), user.userId, false, now, now, scope.Login()});
                }
                added.push_back(MemberJson(store, member, group));
            }
        });
        SetDecodedListReply(reply, added);
    });

    AddApiRoute(router, "DELETE", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        const json items = ArrayBody(request);
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "A group user");
                requireGroupOf(item, group);
                // Drops the record itself, unlike the state "Removed", and leaves the user's
                // account record in place. A user listed twice is no longer found the second time,
                // which ends the request with an error.
                const MemberRecord member = memberOf(store, group, IntMember(item, "UserId"));
                // Checked per item because members may remove themselves. A list that also names
                // somebody else is refused for them.
                if (!scope.IsAdmin() && member.userId != scope.UserId()) {
                    throw ApiError::Forbidden(
                        "You do not have the permissions to perform this operation: only "
                        "an administrator removes others from a group.");
                }
                store.DeleteMember(group.groupId, member.userId);
            }
        });
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The group users were removed."}});
    });
}

} // namespace nimbra
