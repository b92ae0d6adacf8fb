/*
 * Answers the requests that list, add, change and delete the groups of one account. Each handler
 * first resolves the account scope from the path, and those that change something then require an
 * administrator before reading the items. Changes run inside one store transaction, where a bad
 * item throws and so ends the whole request. Replies are set only after the transaction has
 * returned. The handlers keep references to the store, content and packages of the service
 * context, which therefore has to outlive the router.
 */
#include "nimbra_local/Routes/AccountGroupRoutes.h"

#include "nimbra_local/Content/ModelContent.h"
#include "nimbra_local/Content/ScenarioPackages.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ApiError nameExists(const std::string& name)
{
    return ApiError(409, kErrorNameExists,
                    "\"" + name + "\" already exists on this account and cannot be added again.");
}

// Trims spaces and tabs at both ends, so "  Team A " is handled as "Team A" in the duplicate check
// and in the record. A name of blanks alone is emptied by the first erase; the second then starts
// at 0, because npos + 1 wraps round, and the empty name is refused.
std::string groupName(const json& item)
{
    std::string name = TextMember(item, "GroupName");
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name.empty()) {
        throw ApiError(400, kErrorMissingInput, "A group needs a name.");
    }
    return name;
}

// An administrator skips the membership lookup. For others a group is left out when they have no
// membership record or one marked "Removed"; a record with another status keeps the group in the
// list.
void list(Store& store, const AccountScope& scope, const ServiceRequest& request, ServiceReply& reply)
{
    ordered_json groups = ordered_json::array();
    for (const GroupRecord& group : store.ListGroups(scope.AccountId())) {
        if (!scope.IsAdmin()) {
            const std::optional<MemberRecord> member = store.FindMember(group.groupId, scope.UserId());
            if (!member || member->status == "Removed") {
                continue;
            }
        }
        groups.push_back(GroupJson(store, group, scope.Account(), request.Header("Host"), scope.UserId()));
    }
    SetDecodedListReply(reply, groups);
}

} // namespace

void AccountGroupRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ModelContent& content = m_context.content;
    ScenarioPackages& packages = m_context.packages;
    const std::string path = std::string("/api/account/") + kScopePattern + "/group";

    AddApiRoute(router, "POST", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const json body = JsonBody(request);
        // Listing and updating share this method and path, so the operation decides. The
        // administrator check has to stay below this branch, or ordinary users could no longer
        // list their groups.
        if (!IsOperation(request, "updateaccountgroups", !body.is_null())) {
            list(store, scope, request, reply);
            return;
        }
        scope.RequireAdmin();
        const json items = ArrayBody(request);
        const int64_t now = NowSeconds();
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "A group");
                // Starts from the stored record, so fields the request does not set, such as the
                // creation time, survive when PutGroup writes it back.
                GroupRecord group = scope.Group(IntMember(item, "GroupId"));
                const std::string name = groupName(item);
                const std::optional<GroupRecord> same = store.FindGroupByName(scope.AccountId(), name);
                // Finding the group itself is no conflict, which lets a request keep the name or
                // change only its case. Items are applied in order, so two groups cannot swap
                // names in one request: the first would meet the name the second still holds.
                if (same && same->groupId != group.groupId) {
                    throw nameExists(name);
                }
                group.groupName = name;
                group.description = TextMember(item, "GroupDescription");
                group.modifiedAt = now;
                group.modifiedBy = scope.Login();
                store.PutGroup(group);
            }
        });
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The groups were updated."}});
    });

    AddApiRoute(router, "PUT", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        scope.RequireAdmin();
        const json items = ArrayBody(request);
        const int64_t now = NowSeconds();
        ordered_json created = ordered_json::array();
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "A group");
                GroupRecord group;
                group.accountId = scope.AccountId();
                group.groupName = groupName(item);
                if (store.FindGroupByName(scope.AccountId(), group.groupName)) {
                    throw nameExists(group.groupName);
                }
                group.description = TextMember(item, "GroupDescription");
                group.createdAt = group.modifiedAt = now;
                group.modifiedBy = scope.Login();
                // The id comes from the store and must be in the record before GroupJson describes
                // the group.
                group.groupId = store.CreateGroup(group);
                created.push_back(
                    GroupJson(store, group, scope.Account(), request.Header("Host"), scope.UserId()));
            }
        });
        SetDecodedListReply(reply, created);
    });

    AddApiRoute(router, "DELETE", path,
                [&store, &content, &packages](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    scope.RequireAdmin();
                    const json ids = ArrayBody(request);
                    // Filled inside the transaction but declared outside, since the models and
                    // scenario names are needed after their records are gone. They must be listed
                    // before DeleteGroup, which takes those records with the group.
                    std::vector<std::pair<int64_t, std::string>> scenarios;
                    std::vector<ModelRecord> models;
                    store.Transaction([&] {
                        for (const json& id : ids) {
                            // Without this check the conversion below would cut 7.5 down to 7 and
                            // delete a group nobody named.
                            if (!id.is_number_integer()) {
                                throw ApiError::BadRequest("A group id is not a whole number.");
                            }
                            const GroupRecord group = scope.Group(id.get<int64_t>());
                            for (const ModelRecord& model : store.ListModels(group.groupId)) {
                                models.push_back(model);
                            }
                            for (const ScenarioRecord& scenario : store.ListScenarios(group.groupId)) {
                                scenarios.emplace_back(group.groupId, scenario.name);
                            }
                            store.DeleteGroup(group.groupId);
                        }
                    });
                    // Bytes go once their records are gone for good.
                    for (const ModelRecord& model : models) {
                        content.ModelDeleted(scope.AccountId(), model);
                    }
                    for (const auto& [groupId, name] : scenarios) {
                        packages.Remove(groupId, name);
                    }
                    reply.SetJson({{"ErrorCode", 0}, {"Message", "The groups were deleted."}});
                });
}

} // namespace nimbra
