/*
 * Serves listing, updating and creating the models of an account, and draws a preview card for a
 * model. Each handler first resolves the caller's AccountScope and reaches groups and models
 * through it, so the account is settled before model data enters a reply. Updates and creations go
 * through ModelRules inside one store transaction, which gathers the reply as it runs; the listing
 * filters by role, by publish state and then by the caller's own criteria. The handlers hold
 * references to the store and the content taken from the service context, so both must outlive the
 * registered routes.
 */
#include "nimbra_local/Routes/AccountModelRoutes.h"

#include "nimbra_local/Http/AsciiCase.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/ModelRules.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>
#include <cctype>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A positive ModelId decides alone: {"ModelId": 7, "ModelName": "x"} matches model 7 whatever its
// name. Otherwise the name must be equal without regard to ASCII case, and a GroupId below 1
// leaves the group open.
bool matches(const json& filter, const ModelRecord& model)
{
    const int64_t modelId = IntMember(filter, "ModelId");
    if (modelId > 0) {
        return modelId == model.modelId;
    }
    const int64_t groupId = IntMember(filter, "GroupId");
    return (groupId < 1 || groupId == model.groupId) &&
           AsciiCase::Equal(TextMember(filter, "ModelName"), model.modelName);
}

json formJson(const ServiceRequest& request, const char* field)
{
    // The preview address carries its items percent-encoded once more than a query does.
    const std::string text =
        request.method == "GET" ? PercentDecode(request.QueryItem(field)) : FormField(request.body, field);
    // With exceptions turned off the parser returns a discarded value, which becomes a 400 below
    // instead of an exception of the JSON library. An empty text does not parse either and is
    // refused the same way.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        throw ApiError::BadRequest(std::string("The form field \"") + field + "\" is not JSON.");
    }
    return value;
}

// A card with the model's name on a colour of its own: the service keeps no rendered previews.
std::string previewSvg(const ModelRecord& model, const GroupRecord& group)
{
    // 67 and 360 share no factor, so 360 consecutive ids get 360 different hues, and neighbours
    // lie far apart on the colour wheel: id 10 gives 670 % 360 = 310, id 11 gives 737 % 360 = 17.
    const int hue = static_cast<int>((model.modelId * 67) % 360);
    // Both names are escaped because they stand inside XML text, where a bare "&" or "<" would
    // make the image unreadable.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"160\" viewBox=\"0 0 256 160\">"
           "<rect width=\"256\" height=\"160\" fill=\"hsl(" +
           std::to_string(hue) +
           ",45%,35%)\"/>"
           "<text x=\"16\" y=\"92\" font-family=\"sans-serif\" font-size=\"22\" fill=\"#ffffff\">" +
           ErrorReply::EscapeHtml(model.modelName) +
           "</text><text x=\"16\" y=\"124\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#dddddd\">" +
           ErrorReply::EscapeHtml(group.groupName) + "</text></svg>";
}

} // namespace

void AccountModelRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ModelContent& content = m_context.content;

    AddApiRoute(router, "POST", std::string("/api/account/") + kScopePattern + "/model(/@proposals)?",
                [&store, &content](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    // The size is tested before the index, so a missing capture and an empty one
                    // both mean the plain listing.
                    const bool proposals = request.captures.size() > 2 && !request.captures[2].empty();
                    const json items = ArrayBody(request);
                    // The suffix is tested first: a request to "/@proposals" lists whatever
                    // operation it names. The false makes a request without an operation name a
                    // listing too.
                    if (!proposals && IsOperation(request, "updateaccountmodels", false)) {
                        ordered_json updated = ordered_json::array();
                        store.Transaction([&] {
                            for (const json& item : items) {
                                RequireObject(item, "A model");
                                // scope.Model throws a 404 for a model outside the account before
                                // Update sees the item. The reply is built from the record that
                                // Update returns, not from what the caller sent.
                                const ModelRecord model = ModelRules::Update(
                                    store, content, scope, scope.Model(IntMember(item, "ModelId")), item);
                                updated.push_back(ModelJson(store, model, scope.Group(model.groupId),
                                                            scope.Account(), false));
                            }
                        });
                        // Set only once the transaction has returned, so an exception from an item
                        // leaves no half-filled list in the reply.
                        SetDecodedListReply(reply, updated);
                        return;
                    }
                    // Every filter is checked before the search, because any_of stops at the first
                    // match and is not reached at all without models. A malformed item would
                    // otherwise be reported only for some accounts.
                    for (const json& item : items) {
                        RequireObject(item, "A model");
                    }
                    ordered_json models = ordered_json::array();
                    for (const GroupRecord& group : store.ListGroups(scope.AccountId())) {
                        // Groups the caller may not read are passed over silently, so a listing
                        // gives fewer models rather than a 403.
                        if (!Covers(scope.RoleIn(group), Role::Reader)) {
                            continue;
                        }
                        for (const ModelRecord& model : store.ListModels(group.groupId)) {
                            // An empty list of filters means no restriction. The loop runs over
                            // models and not over filters, so a model that fits several filters is
                            // listed once, and a filter that fits nothing causes no error.
                            const bool wanted =
                                IsListedTo(model, scope.UserId(), scope.IsAdmin()) &&
                                (items.empty() || std::any_of(items.begin(), items.end(), [&](const json& f) {
                                     return matches(f, model);
                                 }));
                            if (wanted) {
                                models.push_back(ModelJson(store, model, group, scope.Account(), proposals));
                            }
                        }
                    }
                    SetDecodedListReply(reply, models);
                });

    AddApiRoute(router, "POST", "/base/core/service\\.py",
                [&store, &content](ServiceRequest& request, ServiceReply& reply) {
                    const ClientInfoFields info = ReadClientInfo(request);
                    // The name is compared exactly, case included, and a request without an
                    // operation name is refused as well.
                    if (info.opName != "createaccountmodels") {
                        throw ApiError::BadRequest("The form endpoint does not serve the operation \"" +
                                                   info.opName + "\".");
                    }
                    // The account id from the client information is passed on directly; when it is
                    // empty, Resolve answers with a 400.
                    const AccountScope scope = AccountScope::Resolve(store, request, info.accountId);
                    const json items = formJson(request, "AccountModels");
                    // Unlike the listing, where an empty array asks for everything, an empty array
                    // here is an error.
                    if (!items.is_array() || items.empty()) {
                        throw ApiError(400, kErrorMissingInput, "No account models are specified.");
                    }
                    ordered_json created = ordered_json::array();
                    store.Transaction([&] {
                        for (const json& item : items) {
                            RequireObject(item, "A model");
                            // The group is looked up for each item, so one request can create
                            // models in several groups of the account.
                            const GroupRecord group = scope.Group(IntMember(item, "GroupId"));
                            const ModelRecord model =
                                ModelRules::Create(store, content, scope, group, item, true);
                            created.push_back(ModelJson(store, model, group, scope.Account(), false));
                        }
                    });
                    SetDecodedListReply(reply, created);
                });

    AddApiRoute(router, "GET", "/base/core/service\\.py",
                [&store](ServiceRequest& request, ServiceReply& reply) {
                    const json info = formJson(request, "ClientInfo");
                    // A ClientInfo that is not an object, or whose AccountId is absent or not a
                    // text, yields an empty scope, which Resolve refuses with a 400.
                    const auto account = info.is_object() ? info.find("AccountId") : info.end();
                    const AccountScope scope = AccountScope::Resolve(
                        store, request,
                        account != info.end() && account->is_string() ? account->get<std::string>() : "");
                    const json wanted = formJson(request, "AccountModel");
                    RequireObject(wanted, "The form field \"AccountModel\"");
                    const ModelRecord model = scope.Model(IntMember(wanted, "ModelId"));
                    const GroupRecord group = scope.Group(model.groupId);
                    // scope.Model has checked only the account and the publish state, not a role,
                    // so this line is what keeps the preview from users without at least Reader in
                    // the group.
                    scope.Require(group, Role::Reader);
                    reply.SetText(previewSvg(model, group), "image/svg+xml");
                });
}

} // namespace nimbra
