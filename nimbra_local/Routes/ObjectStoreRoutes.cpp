/*
 * Serves stored objects through an S3-style XML interface and lets an administrator set the page
 * size of its listings. A key reads "/<account>/<group>/<model>/...", and rights follow from those
 * parts: requests on one object pass keyOf and then mayUse, while a listing passes its prefix to
 * mayUse. Both helpers fill the reply on refusal, so the handler must stop there. PUT and DELETE
 * carry the change in stored bytes into the model's disk usage through countBytes. The page size
 * is an atomic member shared by the listing and the admin call.
 */
#include "nimbra_local/Routes/ObjectStoreRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Objects/ObjectStore.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Store/Store.h"
#include "nimbra_local/Store/StoreRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace nimbra {

namespace {

// Only the message is escaped, as it may carry text from elsewhere. The code goes into the XML as
// it is and has to be a plain word.
void s3Error(ServiceReply& reply, int status, const std::string& code, const std::string& message)
{
    reply.SetText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                      ErrorReply::EscapeHtml(message) + "</Message></Error>",
                  "application/xml", status);
}

// FormatUtc gives whole seconds without a zone, so the fraction is a constant: 0 becomes
// "1970-01-01T00:00:00.000Z".
std::string lastModified(int64_t seconds)
{
    return FormatUtc(seconds, 'T') + ".000Z";
}

// The account part of a key or prefix ("/<account>/..."); "" when there is none.
std::string accountOf(const std::string& key)
{
    if (key.size() < 2 || key[0] != '/') {
        return std::string();
    }
    // In "/ab/7/x" the next slash is at 3, so two characters from index 1 give "ab". Without a
    // second slash the rest of the key is the account.
    return key.substr(1, key.find('/', 1) == std::string::npos ? std::string::npos : key.find('/', 1) - 1);
}

// The group a key or prefix lies in when it names one whole ("/<account>/<group>/..."), in the
// key's account; nullopt otherwise.
std::optional<GroupRecord> groupOf(Store& store, const std::string& key)
{
    const std::string account = accountOf(key);
    // Skips the account and the slash on either side of it: for "/ab/7/x" this is 4, the index of
    // the "7". For a bare "/ab" it lies past the end, where find gives npos.
    const size_t start = account.size() + 2;
    const size_t end = key.find('/', start);
    // The closing slash is required because the key may be a prefix: "/ab/7" also covers
    // "/ab/70/...", so it does not name group 7 alone. The 18 digit limit keeps std::stoll in
    // range.
    if (account.empty() || end == std::string::npos || end == start || end - start > 18) {
        return std::nullopt;
    }
    const std::string digits = key.substr(start, end - start);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::optional<GroupRecord> group = store.FindGroup(std::stoll(digits));
    // Group ids are looked up without the account, so a group of another account has to be turned
    // away here.
    if (!group || group->accountId != account) {
        return std::nullopt;
    }
    return group;
}

// The model a key or prefix names whole ("/<account>/<group>/<model>/..."); 0 when it names none.
int64_t modelIdOf(const std::string& key)
{
    // The loop steps over the account and the group: for "/ab/7/12/x" start goes from 1 to 4 to 6,
    // and the digits up to the slash at 8 give 12.
    size_t start = 1;
    for (int part = 0; part < 2; ++part) {
        start = key.find('/', start);
        if (start == std::string::npos) {
            return 0;
        }
        ++start;
    }
    const size_t end = key.find('/', start);
    // As in groupOf, the number must be closed by a slash, since the prefix "/ab/7/12" covers
    // model 120 as well.
    if (end == std::string::npos || end == start || end - start > 18) {
        return 0;
    }
    const std::string digits = key.substr(start, end - start);
    return digits.find_first_not_of("0123456789") == std::string::npos ? std::stoll(digits) : 0;
}

// Whether the model's publish has not completed and the user is neither its publisher nor an
// administrator of its account: its objects are not there for the user.
bool hiddenFrom(Store& store, int64_t modelId, int64_t userId)
{
    const std::optional<ModelRecord> model = modelId > 0 ? store.FindModel(modelId) : std::nullopt;
    // A key that names no model, or one without a record, is not hidden; the role check alone
    // decides on it.
    if (!model || IsListedTo(*model, userId, false)) {
        return false;
    }
    // The administrator's right is looked up only for a model that is not listed to the user. If
    // its group is gone there is no account to ask about, and the model stays hidden.
    const std::optional<GroupRecord> group = store.FindGroup(model->groupId);
    return !group || !store.IsAccountAdmin(group->accountId, userId);
}

// False with the reply set when the caller lacks the role in the group of the key (or of every
// key the prefix covers): Readers read and list, Authors write and delete, as in the group's
// models; a prefix wider than one group is the account administrators' alone.
bool mayUse(Store& store, const ServiceRequest& request, const std::string& key, Role need,
            ServiceReply& reply)
{
    const std::string account = accountOf(key);
    const int64_t userId = request.caller->userId;
    bool allowed = false;
    if (!account.empty()) {
        const std::optional<GroupRecord> group = groupOf(store, key);
        // The prefix "/ab/7/" asks for the role in group 7, whereas "/ab/7" or "/ab/" names no
        // single group and needs an administrator of account ab.
        allowed = group ? Covers(RoleOf(store, *group, userId), need) : store.IsAccountAdmin(account, userId);
        // A prefix that stops at the group gives model id 0 and passes, so the listing has to
        // filter hidden models object by object.
        allowed = allowed && !hiddenFrom(store, modelIdOf(key), userId);
    }
    if (!allowed) {
        // A key without an account, a missing role and a hidden model all get this same answer, so
        // the reply does not reveal which it was.
        s3Error(reply, 403, "AccessDenied", "Access Denied");
    }
    return allowed;
}

// The object key of a request on "<root>/<key>"; "" with a 400 reply when it is refused.
std::string keyOf(const ServiceRequest& request, ServiceReply& reply)
{
    const std::string key = request.captures[1];
    // CheckKey answers with the reason for a refusal, and an empty text means that the key is
    // accepted.
    const std::string why = ObjectStore::CheckKey(key);
    if (!why.empty()) {
        s3Error(reply, 400, "InvalidArgument", why);
        return std::string();
    }
    return key;
}

// The model an object key belongs to ("/<account>/<group>/<model>/..."); nullopt when the key
// names no model of a group of that account.
std::optional<ModelRecord> modelOf(Store& store, const std::string& key)
{
    std::vector<std::string> parts;
    size_t start = 1;
    while (parts.size() < 3 && start < key.size()) {
        // When no slash follows, find gives npos and min turns it into the key's length, so the
        // last part runs to the end. Unlike modelIdOf, this also accepts "/ab/7/12" without a
        // closing slash.
        const size_t end = std::min(key.find('/', start), key.size());
        parts.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    const auto number = [](const std::string& text) -> int64_t {
        // Returns -1 for what is not a plain number of up to 18 digits, so the test for less than
        // 1 below refuses bad text and zero alike.
        return text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos
                   ? -1
                   : std::stoll(text);
    };
    if (parts.size() < 3 || number(parts[1]) < 1 || number(parts[2]) < 1) {
        return std::nullopt;
    }
    const std::optional<ModelRecord> model = store.FindModel(number(parts[2]));
    // The model's own record has to agree with the path, first on the group and then on the
    // account, so a model id under the wrong group is not accepted.
    if (!model || model->groupId != number(parts[1])) {
        return std::nullopt;
    }
    const std::optional<GroupRecord> group = store.FindGroup(model->groupId);
    if (!group || group->accountId != parts[0]) {
        return std::nullopt;
    }
    return model;
}

// Counts a change of the model's stored bytes into its disk usage (and so the account's).
void countBytes(Store& store, int64_t modelId, int64_t delta)
{
    // Replacing an object by one of the same size changes nothing, so no transaction is opened for
    // it.
    if (delta == 0) {
        return;
    }
    store.Transaction([&store, modelId, delta] {
        // Read afresh inside the transaction: the caller's copy dates from before the upload, and
        // writing it back would undo changes made to the record since. A model deleted meanwhile
        // is skipped.
        std::optional<ModelRecord> model = store.FindModel(modelId);
        if (model) {
            // The stored usage can come from a client's report and be lower than the real bytes.
            // Taking 150 from 100 therefore ends at 0, not below.
            model->diskUsage = std::max<int64_t>(0, model->diskUsage + delta);
            store.PutModel(*model);
        }
    });
}

} // namespace

void ObjectStoreRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ObjectStore& objects = *m_context.objects;
    // The handlers refer to this member directly, so this object must live as long as the router
    // uses them.
    std::atomic<size_t>& pageSize = m_pageSize;
    const std::string root = Root();
    // The slash here is not part of the key. The account part is recognised only in a key with its
    // own leading slash, so the URL has two in a row.
    const std::string objectPath = root + "/(.*)";

    router.Add("GET", root, Access::Caller, BodyKind::Any,
               [&store, &objects, &pageSize](ServiceRequest& request, ServiceReply& reply) {
                   const std::string prefix = request.QueryItem("prefix");
                   const std::string marker = request.QueryItem("marker");
                   // The prefix is judged like a key. An empty one names no account and is
                   // refused.
                   if (!mayUse(store, request, prefix, Role::Reader, reply)) {
                       return;
                   }
                   size_t maxKeys = pageSize.load();
                   const std::string asked = request.QueryItem("max-keys");
                   if (!asked.empty()) {
                       // Six digits at most keep std::stoul well within range, and the digit test
                       // keeps it from throwing.
                       if (asked.size() > 6 || asked.find_first_not_of("0123456789") != std::string::npos) {
                           s3Error(reply, 400, "InvalidArgument", "max-keys is not a number.");
                           return;
                       }
                       // A client can make the page smaller but not larger: with a page size of
                       // 1000, asking for 50 gives 50 and asking for 5000 gives 1000.
                       maxKeys = std::min<size_t>(maxKeys, std::stoul(asked));
                   }
                   // The store is asked for at least one object, even when max-keys is 0.
                   const ObjectPage page = objects.ListPage(prefix, marker, std::max<size_t>(maxKeys, 1));
                   std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                                     "<Name>terrain</Name><Prefix>" +
                                     ErrorReply::EscapeHtml(prefix) + "</Prefix><Marker>" +
                                     ErrorReply::EscapeHtml(marker) + "</Marker><MaxKeys>" +
                                     std::to_string(maxKeys) + "</MaxKeys><IsTruncated>" +
                                     (page.truncated ? "true" : "false") + "</IsTruncated>";
                   for (const StoredObject& o : page.objects) {
                       // Hidden objects are dropped after the page has been cut, so a page may
                       // show fewer entries than MaxKeys while IsTruncated still tells that more
                       // follow.
                       if (hiddenFrom(store, modelIdOf(o.key), request.caller->userId)) {
                           continue;
                       }
                       xml += "<Contents><Key>" + ErrorReply::EscapeHtml(o.key) + "</Key><LastModified>" +
                              lastModified(o.lastModified) + "</LastModified><Size>" +
                              std::to_string(o.size) +
                              "</Size><StorageClass>STANDARD</StorageClass></Contents>";
                   }
                   xml += "</ListBucketResult>";
                   reply.SetText(xml, "application/xml");
               });
    router.Add("GET", objectPath, Access::Caller, BodyKind::Any,
               [&store, &objects](ServiceRequest& request, ServiceReply& reply) {
                   const std::string key = keyOf(request, reply);
                   // The empty key must be tested first: keyOf has already set the 400, and mayUse
                   // would replace it with its own refusal.
                   if (key.empty() || !mayUse(store, request, key, Role::Reader, reply)) {
                       return;
                   }
                   std::string file;
                   const std::optional<StoredObject> object = objects.Locate(key, &file);
                   if (!object) {
                       s3Error(reply, 404, "NoSuchKey", "The specified key does not exist.");
                       return;
                   }
                   reply.SetFile(file, "application/octet-stream");
                   reply.headers.emplace_back("Last-Modified", lastModified(object->lastModified));
               });
    router.Add("PUT", objectPath, Access::Caller, BodyKind::File,
               [&store, &objects](ServiceRequest& request, ServiceReply& reply) {
                   const std::string key = keyOf(request, reply);
                   if (key.empty() || !mayUse(store, request, key, Role::Author, reply)) {
                       return;
                   }
                   if (request.Header("x-amz-server-side-encryption") != "AES256") {
                       s3Error(reply, 400, "InvalidArgument",
                               "Objects are stored encrypted: send x-amz-server-side-encryption: AES256.");
                       return;
                   }
                   // Needs an existing model in the named group and account, so that there is a
                   // record into which the bytes can be counted.
                   const std::optional<ModelRecord> model = modelOf(store, key);
                   if (!model) {
                       s3Error(reply, 404, "NoSuchBucket", "The key names no model of the account.");
                       return;
                   }
                   try {
                       // The old size has to be read before the object is overwritten. Replacing
                       // 300 bytes by 500 counts 200, while a new object counts in full.
                       const std::optional<StoredObject> old = objects.Get(key, nullptr);
                       // A body that was received into a file is handed over by its path;
                       // otherwise it is in memory, as is an empty one.
                       const StoredObject stored = request.bodyFile.empty()
                                                       ? objects.Put(key, request.body)
                                                       : objects.PutFile(key, request.bodyFile);
                       // Reached only when storing succeeded, since a throw goes to the handlers
                       // below and leaves the usage as it was.
                       countBytes(store, model->modelId, stored.size - (old ? old->size : 0));
                       reply.SetText("", "", 200);
                       reply.headers.emplace_back("x-amz-server-side-encryption", "AES256");
                       reply.headers.emplace_back("Last-Modified", lastModified(stored.lastModified));
                   } catch (const std::invalid_argument& e) {
                       // An invalid argument is put down to the request and answered with 400, a
                       // runtime error to the service and answered with 500. Neither type derives
                       // from the other, so the order of the handlers does not matter.
                       s3Error(reply, 400, "InvalidArgument", e.what());
                   } catch (const std::runtime_error& e) {
                       s3Error(reply, 500, "InternalError", e.what());
                   }
               });
    router.Add("DELETE", objectPath, Access::Caller, BodyKind::Any,
               [&store, &objects](ServiceRequest& request, ServiceReply& reply) {
                   const std::string key = keyOf(request, reply);
                   if (key.empty() || !mayUse(store, request, key, Role::Author, reply)) {
                       return;
                   }
                   // Read before the delete, as the size is no longer available afterwards.
                   const std::optional<StoredObject> old = objects.Get(key, nullptr);
                   // The bytes are taken off only if Delete reports success, and only while the
                   // model still has a record.
                   if (old && objects.Delete(key)) {
                       if (const std::optional<ModelRecord> model = modelOf(store, key)) {
                           countBytes(store, model->modelId, -old->size);
                       }
                   }
                   // An object that was not there gets the same 204, so a client can repeat a
                   // delete.
                   ErrorReply::Empty(reply, 204);
               });
    router.Add("PUT", "/admin/store", Access::Admin, BodyKind::Json,
               [&pageSize](ServiceRequest& request, ServiceReply& reply) {
                   const nlohmann::json& body = *request.json;
                   const auto size = body.is_object() ? body.find("PageSize") : body.end();
                   // The order of the tests matters: the iterator may be read only when it is not
                   // the end, and the number only when it is an integer.
                   if (size == body.end() || !size->is_number_integer() || size->get<int64_t>() < 1 ||
                       size->get<int64_t>() > 100000) {
                       ErrorReply::Json(reply, 400, kErrorInvalidArgument, "\"PageSize\" is 1 to 100000.");
                       return;
                   }
                   // Listings load the value once per request, so one that is running keeps its
                   // page size and the next uses the new one.
                   pageSize = size->get<size_t>();
                   reply.SetJson({{"PageSize", pageSize.load()}});
               });
}

} // namespace nimbra
