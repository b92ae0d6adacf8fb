/*
 * Answers questions from one user's side: memberships, groups, readable models and the stored
 * preference text. The account routes turn the path into an account scope and a user id, refuse
 * callers who are neither that user nor an administrator, then walk the account's groups and
 * filter them. The group and model routes share groupsOf() for that walk, while the membership
 * route reads member records directly. The preference routes work only on the caller's own record.
 */
#include "nimbra_local/Routes/UserRoutes.h"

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

// Appended to an account pattern with one capture, so the user is capture 2 and later groups start
// at 3.
const char* const kUserPattern = "/user/([0-9]+|@me)";

int64_t userOf(const ServiceRequest& request, const std::string& text)
{
    return text == "@me" ? request.caller->userId : PathId(text);
}

// Another user than the caller is open to the account's administrators only.
void requireSelfOrAdmin(const AccountScope& scope, int64_t userId)
{
    // For the caller's own id nothing is checked here; for another id RequireAdmin decides.
    if (userId != scope.UserId()) {
        scope.RequireAdmin();
    }
}

// The groups of the account that the user is in (invitations open or accepted).
std::vector<GroupRecord> groupsOf(Store& store, const AccountRecord& account, int64_t userId)
{
    std::vector<GroupRecord> groups;
    // An administrator gets every group of the account, member or not. Others need a member record
    // whose status is not "Removed".
    const bool admin = store.IsAccountAdmin(account.accountId, userId);
    for (const GroupRecord& group : store.ListGroups(account.accountId)) {
        const std::optional<MemberRecord> member = store.FindMember(group.groupId, userId);
        if (admin || (member && member->status != "Removed")) {
            groups.push_back(group);
        }
    }
    return groups;
}

} // namespace

void UserRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    const std::string account = std::string("/api/account/") + kScopePattern + kUserPattern;

    AddApiRoute(
        router, "POST", account + "/groupuser", [&store](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const int64_t userId = userOf(request, request.captures[2]);
            requireSelfOrAdmin(scope, userId);
            const std::string modelName = TextMember(ObjectBody(request), "ModelName");
            ordered_json list = ordered_json::array();
            for (const GroupRecord& group : store.ListGroups(scope.AccountId())) {
                const std::optional<MemberRecord> member = store.FindMember(group.groupId, userId);
                // Membership records are listed whatever their status, unlike in groupsOf(), and
                // an administrator without a record in a group gets no entry for it. An empty
                // ModelName means no filter.
                if (!member || (!modelName.empty() && !store.FindModelByName(group.groupId, modelName))) {
                    continue;
                }
                list.push_back(MemberJson(store, *member, group));
            }
            SetDecodedListReply(reply, list);
        });

    // This route spells out its own account pattern because it also takes "@all".
    AddApiRoute(
        router, "POST", std::string("/api/account/(@me|@all|[0-9a-fA-F]{32})") + kUserPattern + "/group",
        [&store](ServiceRequest& request, ServiceReply& reply) {
            const int64_t userId = userOf(request, request.captures[2]);
            std::vector<AccountRecord> accounts;
            if (request.captures[1] == "@all") {
                // "@all" has no single account whose administrators could be asked, so only the
                // caller's own groups are given. The caller's id written as a number works as well
                // as "@me".
                if (userId != request.caller->userId) {
                    throw ApiError::Forbidden("The groups of another user are asked for per account.");
                }
                accounts = store.ListAccountsOf(userId);
            } else {
                const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                requireSelfOrAdmin(scope, userId);
                accounts.push_back(scope.Account());
            }
            const std::string roleText = TextMember(ObjectBody(request), "GroupUserRole");
            // Role::None stands both for "no filter" and for an unknown role text, so the next
            // test looks at the text too, to refuse only the latter.
            const Role wanted = roleText.empty() ? Role::None : RoleFromText(roleText);
            if (!roleText.empty() && wanted == Role::None) {
                throw ApiError(400, kErrorInvalidRole, "The user role \"" + roleText + "\" is invalid.");
            }
            ordered_json list = ordered_json::array();
            for (const AccountRecord& a : accounts) {
                for (const GroupRecord& group : groupsOf(store, a, userId)) {
                    // The role compared is that of the user asked about, not the caller's, and a
                    // higher role that covers the wanted one also matches.
                    if (wanted == Role::None || Covers(RoleOf(store, group, userId), wanted)) {
                        list.push_back(GroupJson(store, group, a, request.Header("Host"), userId));
                    }
                }
            }
            SetDecodedListReply(reply, list);
        });

    AddApiRoute(router, "POST", account + "/model(/@proposals)?",
                [&store](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    const int64_t userId = userOf(request, request.captures[2]);
                    requireSelfOrAdmin(scope, userId);
                    const bool proposals = request.captures.size() > 3 && !request.captures[3].empty();
                    // A set drops repeated ids and makes the lookup per model cheap. An empty
                    // array in the request leaves it empty, which means all models.
                    std::set<int64_t> wanted;
                    for (const json& id : ArrayBody(request)) {
                        if (!id.is_number_integer()) {
                            throw ApiError::BadRequest("A model id is not a whole number.");
                        }
                        wanted.insert(id.get<int64_t>());
                    }
                    ordered_json groups = ordered_json::array();
                    ordered_json models = ordered_json::array();
                    for (const GroupRecord& group : groupsOf(store, scope.Account(), userId)) {
                        // The group is added before the role test, so a group in which the user's
                        // role falls short of Reader still shows up in "Groups", only without its
                        // models.
                        groups.push_back(
                            GroupJson(store, group, scope.Account(), request.Header("Host"), userId));
                        if (!Covers(RoleOf(store, group, userId), Role::Reader)) {
                            continue;
                        }
                        for (const ModelRecord& model : store.ListModels(group.groupId)) {
                            // Two views meet here: the group role above is that of the user asked
                            // about, while IsListedTo gets the scope's own user and administrator
                            // state. Ids in the request that match no listed model are passed over
                            // without an error.
                            if (IsListedTo(model, scope.UserId(), scope.IsAdmin()) &&
                                (wanted.empty() || wanted.count(model.modelId))) {
                                models.push_back(ModelJson(store, model, group, scope.Account(), proposals));
                            }
                        }
                    }
                    SetDecodedListReply(reply, ordered_json{{"Groups", groups}, {"Models", models}});
                });

    AddApiRoute(
        router, "POST", "/api/user/@me/preference", [&store](ServiceRequest& request, ServiceReply& reply) {
            const std::optional<PreferenceRecord> preference = store.FindPreference(request.caller->userId);
            // The stored text goes out as it is, without being parsed again. The fallback is not
            // written to the store.
            reply.SetText(preference ? preference->text : std::string("{\"Version\": \"2.0.0\"}"),
                          "application/json");
        });

    AddApiRoute(
        router, "PUT", "/api/user/@me/preference", [&store](ServiceRequest& request, ServiceReply& reply) {
            const json body = JsonBody(request);
            RequireObject(body, "The preference request");
            const std::string text = TextMember(body, "UserPreference");
            // The value is JSON text inside a JSON string, parsed only to check it: "{\"a\": 1}"
            // is stored as the text {"a": 1}, while "[1]" and an empty text are refused.
            const json record = json::parse(text, nullptr, false);
            if (record.is_discarded() || !record.is_object()) {
                throw ApiError(400, kErrorJson, "\"UserPreference\" is not the text of a JSON object.");
            }
            const int64_t now = NowSeconds();
            // The original text is stored rather than the parsed record, so the client gets its
            // own spacing and member order back.
            store.PutPreference({request.caller->userId, text, now, now});
            reply.SetJson({{"ErrorCode", 0}, {"Message", "The preference was saved."}});
        });
}

} // namespace nimbra
