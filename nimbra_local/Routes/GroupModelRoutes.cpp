/*
 * Answers the list, add, update and delete calls for the models of one group, and the history and
 * proposal calls of one model in it. Handlers resolve the account scope and the group from the
 * path first, so a wrong id ends the request before its body is read. Reading calls and the
 * proposal delete check the caller's role here, while model writes pass the scope on to
 * ModelRules. Failures are thrown as ApiError from any depth, and a reply is set only as the last
 * step.
 */
#include "nimbra_local/Routes/GroupModelRoutes.h"

#include "nimbra_local/Content/ModelContent.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/ModelRules.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>
#include <set>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Collects the whole numbers listed under one key. A missing or null key gives an empty set, which
// the list handler takes as "no filter" and the delete handler as no models. The set also drops
// repeats, so [7, 3, 7] becomes {3, 7}.
std::set<int64_t> ids(const json& body, const char* key)
{
    std::set<int64_t> set;
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return set;
    }
    if (!it->is_array()) {
        throw ApiError::BadRequest(std::string("\"") + key + "\" is not a list.");
    }
    for (const json& id : *it) {
        // A single bad element refuses the whole request: 3.0 and "3" are no integers to the JSON
        // library.
        if (!id.is_number_integer()) {
            throw ApiError::BadRequest(std::string("\"") + key +
                                       "\" holds a value that is not a whole number.");
        }
        set.insert(id.get<int64_t>());
    }
    return set;
}

// Unlike ids(), a missing or empty list is an error here, so an add or update without models is
// not answered as a success. The items themselves are not checked yet.
json modelInfos(const json& body)
{
    const auto it = body.find("ModelInfos");
    if (it == body.end() || !it->is_array() || it->empty()) {
        throw ApiError(400, kErrorMissingInput, "No group models are specified.");
    }
    return *it;
}

// Ties the model to the group in the path. Roles are checked on that group, so without the
// comparison a role held in group 5 would open model 12 of group 6 through a path naming group 5.
// The mismatch is reported as a missing model.
ModelRecord modelOfGroup(const AccountScope& scope, const GroupRecord& group, int64_t modelId)
{
    const ModelRecord model = scope.Model(modelId);
    if (model.groupId != group.groupId) {
        throw ApiError::NotFound(kErrorModelMissing, "The model does not exist on the service.");
    }
    return model;
}

// History entries name their author by login name, as the sign-on reports it to the client.
std::string authorName(Store& store, int64_t userId)
{
    // An entry whose user is not found gets an empty author name instead of failing the whole
    // history.
    const std::optional<UserRecord> user = store.FindUser(userId);
    return user ? user->loginName : std::string();
}

} // namespace

void GroupModelRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ModelContent& content = m_context.content;
    // The pointer is dereferenced at registration, so the context needs its locks before Register
    // runs. The handlers keep references to the store, the content and the locks, which therefore
    // have to outlive the router.
    ModelLocks& locks = *m_context.locks;
    // The scope pattern supplies capture 1 and the group id capture 2. The longer paths below
    // append the model id as capture 3, so another capture group in this prefix would shift them.
    const std::string path = std::string("/api/account/") + kScopePattern + "/group/([0-9]+)/model";

    AddApiRoute(router, "POST", path, [&store, &content](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        const json body = ObjectBody(request);
        const bool diskCheck = IntMember(body, "DiskSpaceCheckRequired") != 0;
        // Add and list share this method and path. The presence of "ModelInfos" is passed along as
        // the sign of an add.
        if (IsOperation(request, "addgroupmodels", body.contains("ModelInfos"))) {
            const json items = modelInfos(body);
            ordered_json created = ordered_json::array();
            // The reply array is filled inside the transaction but sent after it, so an item that
            // throws leaves no partial list as the answer.
            store.Transaction([&] {
                for (const json& item : items) {
                    const ModelRecord model =
                        ModelRules::Create(store, content, scope, group, item, diskCheck);
                    created.push_back(ModelJson(store, model, group, scope.Account(), false));
                }
            });
            SetDecodedListReply(reply, created);
            return;
        }
        // The role check stands after the add branch because adding leaves its own check to
        // ModelRules.
        scope.Require(group, Role::Reader);
        const std::set<int64_t> wanted = ids(body, "ModelIds");
        const bool proposals = TextMember(body, "ResourceFilter") == "@proposals";
        ordered_json models = ordered_json::array();
        for (const ModelRecord& model : store.ListModels(group.groupId)) {
            // Models the caller may not see are left out without an error, and so are wanted ids
            // the group does not hold. The answer can thus be shorter than "ModelIds": with {3, 9}
            // wanted and models 3 and 4 in the group, at most model 3 is listed.
            if (IsListedTo(model, scope.UserId(), scope.IsAdmin()) &&
                (wanted.empty() || wanted.count(model.modelId))) {
                models.push_back(ModelJson(store, model, group, scope.Account(), proposals));
            }
        }
        SetDecodedListReply(reply, models);
    });

    AddApiRoute(router, "PUT", path, [&store, &content](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        const json items = modelInfos(ObjectBody(request));
        ordered_json updated = ordered_json::array();
        store.Transaction([&] {
            for (const json& item : items) {
                RequireObject(item, "A model");
                // The lookup refuses a model of another group before Update sees it. The reply is
                // built from the record Update returns, not from the one looked up.
                const ModelRecord model = ModelRules::Update(
                    store, content, scope, modelOfGroup(scope, group, IntMember(item, "ModelId")), item);
                updated.push_back(ModelJson(store, model, group, scope.Account(), false));
            }
        });
        SetDecodedListReply(reply, updated);
    });

    AddApiRoute(router, "DELETE", path,
                [&store, &content, &locks](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    const GroupRecord group = scope.Group(PathId(request.captures[2]));
                    std::vector<ModelRecord> models;
                    // Every id is resolved before the first model is deleted, so one wrong id ends
                    // the request with nothing removed. As ids() drops repeats, no model is handed
                    // to Delete twice.
                    for (int64_t modelId : ids(ObjectBody(request), "ModelIds")) {
                        models.push_back(modelOfGroup(scope, group, modelId));
                    }
                    ModelRules::Delete(store, content, locks, scope, models);
                    reply.SetJson({{"ErrorCode", 0}, {"Message", "The models were deleted."}});
                });

    AddApiRoute(
        router, "POST", path + "/([0-9]+)/history", [&store](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const GroupRecord group = scope.Group(PathId(request.captures[2]));
            scope.Require(group, Role::Reader);
            const ModelRecord model = modelOfGroup(scope, group, PathId(request.captures[3]));
            const json body = ObjectBody(request);
            const std::string proposal = TextMember(body, "ProposalName");
            const std::vector<ProposalRecord> known = store.ListProposals(model.modelId);
            // An empty name asks for the whole model and "master" for the main line. Both pass
            // without a proposal record, because "master" is listed only once it has been pushed.
            if (!proposal.empty() && proposal != "master" &&
                std::none_of(known.begin(), known.end(),
                             [&](const ProposalRecord& p) { return p.name == proposal; })) {
                throw ApiError::NotFound(kErrorNotFound, "The model has no proposal \"" + proposal + "\".");
            }
            const int64_t from = DateMember(body, "StartDate");
            const int64_t to = DateMember(body, "EndDate");
            std::vector<HistoryRecord> entries = store.ListHistory(model.modelId, from, to);
            // A proposal's history holds the main line's entries up to its own first one: what it
            // was branched from.
            int64_t branchedAt = -1;
            // Searches with 0 for both dates instead of the requested ones, so the branch point
            // does not move with them. If a proposal has entries at 200 and 300 and "StartDate" is
            // 250, the narrowed list would give 300 and let in a main line entry of 260. The first
            // match counts, which relies on the store answering oldest first. A proposal without
            // entries keeps -1 and gets no main line entries.
            for (const HistoryRecord& entry : store.ListHistory(model.modelId, 0, 0)) {
                if (entry.proposal == proposal) {
                    branchedAt = entry.time;
                    break;
                }
            }
            // Turns the store's order around, so that the client gets the newest entry first.
            std::reverse(entries.begin(), entries.end());
            ordered_json history = ordered_json::array();
            for (const HistoryRecord& entry : entries) {
                // Entries without a proposal name count as main line, just like those named
                // "master".
                const bool mainLine = entry.proposal.empty() || entry.proposal == "master";
                // Without a name everything is listed, and for "master" just the main line. For a
                // proposal first changed at 200, main line entries of 100 and 200 are listed and
                // one of 260 is not, while its own entries are listed at any time. Entries of
                // other proposals stay out.
                const bool listed =
                    proposal.empty() || (proposal == "master" ? mainLine
                                                              : entry.proposal == proposal ||
                                                                    (mainLine && entry.time <= branchedAt));
                if (!listed) {
                    continue;
                }
                // Descriptions and names are decoded twice by the client: once with the whole reply.
                // The author slot names the entry (one commit each) and its author.
                history.push_back(ordered_json::array(
                    {ServiceDate(entry.time), PercentEncode(entry.description),
                     ordered_json::array(
                         {std::to_string(entry.id), PercentEncode(authorName(store, entry.userId))})}));
            }
            SetDecodedListReply(reply, history);
        });

    const std::string proposals = path + "/([0-9]+)/proposal";
    AddApiRoute(router, "POST", proposals, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        scope.Require(group, Role::Reader);
        const ModelRecord model = modelOfGroup(scope, group, PathId(request.captures[3]));
        ordered_json list = ordered_json::array();
        for (const ProposalRecord& proposal : store.ListProposals(model.modelId)) {
            list.push_back(ProposalJson(proposal));
        }
        SetDecodedListReply(reply, list);
    });

    AddApiRoute(router, "DELETE", proposals,
                [&store, &content, &locks](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    const GroupRecord group = scope.Group(PathId(request.captures[2]));
                    // Authors, who push proposals, may delete them; a Reader may not. Deleting a
                    // whole model takes a Publisher.
                    scope.Require(group, Role::Author);
                    const ModelRecord model = modelOfGroup(scope, group, PathId(request.captures[3]));
                    // Comes before the body is read, so a model locked by somebody else is
                    // reported ahead of any mistake in the list.
                    ModelRules::RequireNoOtherLock(locks, scope, model.modelId);
                    std::vector<std::string> names;
                    for (const json& item : ArrayBody(request)) {
                        RequireObject(item, "A proposal");
                        names.push_back(TextMember(item, "ProposalName"));
                        // All names are checked before anything is deleted, so "master" anywhere
                        // in the list refuses the whole request.
                        if (names.back().empty() || names.back() == "master") {
                            throw ApiError::BadRequest("\"" + names.back() +
                                                       "\" is no proposal that can be deleted.");
                        }
                    }
                    store.Transaction([&] {
                        for (const std::string& name : names) {
                            // A name the store cannot delete ends the request. That includes a
                            // name listed twice, since the first round has already taken its
                            // record away.
                            if (!store.DeleteProposal(model.modelId, name)) {
                                throw ApiError::NotFound(kErrorNotFound,
                                                         "The model has no proposal \"" + name + "\".");
                            }
                        }
                    });
                    // The content learns of the deletions only after the transaction has gone
                    // through. Told earlier, it could drop a proposal whose record stays because a
                    // later name in the list was unknown.
                    for (const std::string& name : names) {
                        content.ProposalDeleted(scope.AccountId(), model, name);
                    }
                    reply.SetJson({{"ErrorCode", 0}, {"Message", "The proposals were deleted."}});
                });
}

} // namespace nimbra
