/*
 * Lists, adds, updates and deletes the named resource records of one model, all on a single path.
 * The handlers resolve account, model and role through target and report refusals by throwing
 * ApiError. PUT and the update form of POST share one write lambda, which differs only in whether
 * a record must exist already. A list of items is written or deleted inside one store transaction.
 */
#include "nimbra_local/Routes/ModelResourceRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Holds only what writing and deleting both need: an object with a name that is not empty. The
// folder name rule is kept apart, because the delete route uses this function too and must accept
// older names.
std::string resourceName(const json& item)
{
    RequireObject(item, "A model resource");
    const std::string name = TextMember(item, "ResourceName");
    if (name.empty()) {
        throw ApiError(400, kErrorMissingInput, "A model resource needs a name.");
    }
    return name;
}

// A resource names a folder of the model's terrain textures, which every member's client makes
// and fills under the model: a name that is no plain folder name (a path, "." or "..", control
// characters) would lead them elsewhere or break every member's synchronisation. Names already
// stored stay deletable.
void requirePlainFolderName(const std::string& name)
{
    // The length counts bytes, not characters: a name of 200 two-byte UTF-8 characters has 400
    // bytes and is refused.
    const bool plain = name != "." && name != ".." && name.size() <= 255 &&
                       std::none_of(name.begin(), name.end(), [](char c) {
                           // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would
                           // pass for a control character. The cast keeps names with non-ASCII
                           // letters valid.
                           const auto byte = static_cast<unsigned char>(c);
                           return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
                       });
    if (!plain) {
        throw ApiError::BadRequest("The model resource name \"" + name +
                                   "\" is no plain folder name: it may not be \".\" or \"..\", hold \"/\", "
                                   "\"\\\" or control characters, or be longer than 255 bytes.");
    }
}

// What a handler needs after the checks: the scope for the caller's login, the model for its id.
struct Target
{
    AccountScope scope;
    ModelRecord model;
};

// Throws unless the account resolves, holds the model, and the caller has the role in the model's
// group. Holding a Target therefore means that the checks have passed.
Target target(Store& store, const ServiceRequest& request, Role need)
{
    AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
    ModelRecord model = scope.Model(PathId(request.captures[2]));
    scope.Require(scope.Group(model.groupId), need);
    // Moved only now, because Require above still needs both.
    return {std::move(scope), std::move(model)};
}

} // namespace

void ModelResourceRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    const std::string path = std::string("/api/account/") + kScopePattern + "/model/([0-9]+)/modelresource";

    // Adding replaces a record of the same name; updating wants it to exist.
    auto write = [&store](ServiceRequest& request, ServiceReply& reply, bool mustExist) {
        const Target t = target(store, request, Role::Author);
        const json items = ArrayBody(request);
        // Taken once, so all records written by one call carry the same time.
        const int64_t now = NowSeconds();
        store.Transaction([&] {
            for (const json& item : items) {
                ResourceRecord resource;
                resource.modelId = t.model.modelId;
                resource.name = resourceName(item);
                requirePlainFolderName(resource.name);
                // Needed for two things: the update form refuses a name that has no record, and a
                // replaced record keeps its creation date.
                const std::optional<ResourceRecord> existing =
                    store.FindResource(t.model.modelId, resource.name);
                if (mustExist && !existing) {
                    throw ApiError::NotFound(kErrorNotFound,
                                             "The model has no resource \"" + resource.name + "\".");
                }
                // This date is the client's statement about its files, while modifiedAt below is
                // the service's own time of the write.
                resource.resourceModifiedAt = DateMember(item, "ResourceModificationDate");
                resource.createdAt = existing ? existing->createdAt : now;
                resource.modifiedAt = now;
                resource.modifiedBy = t.scope.Login();
                store.PutResource(resource);
            }
        });
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The model resources were stored."}});
    };

    // The write lambda is captured by value, since the local one is gone once Register returns;
    // the store it refers to belongs to the context.
    AddApiRoute(router, "POST", path, [&store, write](ServiceRequest& request, ServiceReply& reply) {
        const json items = ArrayBody(request);
        // Listing and updating share method and path, and IsOperation tells them apart. The branch
        // comes before the Reader check because write makes its own check for Author.
        if (IsOperation(request, "updatemodelresources", !items.empty())) {
            write(request, reply, true);
            return;
        }
        const Target t = target(store, request, Role::Reader);
        ordered_json list = ordered_json::array();
        for (const ResourceRecord& resource : store.ListResources(t.model.modelId)) {
            list.push_back(ResourceJson(resource));
        }
        SetDecodedListReply(reply, list);
    });

    AddApiRoute(router, "PUT", path,
                [write](ServiceRequest& request, ServiceReply& reply) { write(request, reply, false); });

    AddApiRoute(router, "DELETE", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const Target t = target(store, request, Role::Author);
        const json items = ArrayBody(request);
        store.Transaction([&] {
            for (const json& item : items) {
                // Nothing is looked up first and no result is examined, so a name without a record
                // does not stop the rest of the list.
                store.DeleteResource(t.model.modelId, resourceName(item));
            }
        });
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The model resources were deleted."}});
    });
}

} // namespace nimbra
