/*
 * Registers the diagnostic routes: a heartbeat, an echo of the request and an account note that
 * can be read and replaced. The note handlers go through the store and check in a fixed order,
 * first that the account exists and then the caller's rights, so an unknown account gives 404 and
 * a lack of rights 403.
 */
#include "nimbra_local/Routes/DevRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

namespace nimbra {

namespace {

const char* const kEchoMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
// The parentheses make the account id captures[1] in both note handlers; it must be exactly 32 hex
// digits of either case.
const char* const kNotePath = "/dev/account/([0-9a-fA-F]{32})/note";

} // namespace

void DevRoutes::Register(Router& router)
{
    // Patterns are regular expressions, so the dot is escaped to match only itself.
    router.Add("GET", "/dev/heartbeat\\.py", Access::Anyone, BodyKind::Any,
               [](ServiceRequest&, ServiceReply& reply) { reply.SetText("OK"); });

    for (const char* method : kEchoMethods) {
        router.Add(method, "/dev/echo", Access::Caller, BodyKind::Any,
                   [](ServiceRequest& request, ServiceReply& reply) {
                       nlohmann::ordered_json query = nlohmann::ordered_json::object();
                       for (const auto& [name, value] : request.query) {
                           // The object holds one value per name, so a later item of the same name
                           // would replace the earlier one.
                           query[name] = value;
                       }
                       nlohmann::ordered_json echo;
                       echo["Method"] = request.method;
                       echo["Path"] = request.path;
                       echo["Query"] = query;
                       echo["ContentType"] = request.Header("Content-Type");
                       echo["Body"] = request.body;
                       // The caller is read without a check, here and in the note handlers, which
                       // relies on these routes being registered with Access::Caller.
                       echo["UserId"] = request.caller->userId;
                       echo["LoginName"] = request.caller->loginName;
                       echo["Via"] = request.caller->via;
                       echo["Time"] = FormatUtc(NowSeconds());
                       reply.SetJson(echo);
                   });
    }

    Store& store = m_context.store;
    router.Add(
        "GET", kNotePath, Access::Caller, BodyKind::Any,
        [&store](ServiceRequest& request, ServiceReply& reply) {
            const std::string& accountId = request.captures[1];
            // An empty optional means no such account, which differs from an account whose note is
            // an empty text: that one is answered with {"Note": ""}.
            const std::optional<std::string> note = store.GetAccountNote(accountId);
            if (!note) {
                ErrorReply::Json(reply, 404, kErrorNotFound, "The account " + accountId + " does not exist.");
                return;
            }
            if (!store.IsAccountMember(accountId, request.caller->userId)) {
                ErrorReply::Json(reply, 403, kErrorNoPermission, "You are not a member of this account.");
                return;
            }
            reply.SetJson({{"Note", *note}});
        });
    router.Add("PUT", kNotePath, Access::Caller, BodyKind::Json,
               [&store](ServiceRequest& request, ServiceReply& reply) {
                   const std::string& accountId = request.captures[1];
                   const nlohmann::json& body = *request.json;
                   // The body is checked before the account, so a malformed body gets 400 even for
                   // an unknown id. The object test comes first because at needs an object.
                   if (!body.is_object() || !body.contains("Note") || !body.at("Note").is_string()) {
                       ErrorReply::Json(reply, 400, kErrorInvalidArgument, "The body needs a text \"Note\".");
                       return;
                   }
                   if (!store.GetAccountNote(accountId)) {
                       ErrorReply::Json(reply, 404, kErrorNotFound,
                                        "The account " + accountId + " does not exist.");
                       return;
                   }
                   // Being a member is enough to read the note, but replacing it takes an
                   // administrator.
                   if (!store.IsAccountAdmin(accountId, request.caller->userId)) {
                       ErrorReply::Json(reply, 403, kErrorNoPermission,
                                        "You do not have the permissions to perform this operation.");
                       return;
                   }
                   const std::string note = body.at("Note").get<std::string>();
                   store.SetAccountNote(accountId, note);
                   reply.SetJson({{"Note", note}});
               });
}

} // namespace nimbra
