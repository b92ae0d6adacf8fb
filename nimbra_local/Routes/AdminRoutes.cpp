/*
 * Serves the "/admin/" routes that let tests inspect and steer the running service. Register hands
 * the router one lambda per method and path, and these lambdas share the ServiceContext: its
 * store, its fault switches and its lock table. Reading routes turn store records into JSON, with
 * readAfter picking the starting id where a listing can be continued. Changing routes that take a
 * body check the whole of it before they touch the context, so a refused request leaves the state
 * as it was. readFault and faultJson are the two directions of the fault switch format.
 */
#include "nimbra_local/Routes/AdminRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/FaultSwitches.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Builds one switch from its JSON object and reports the first problem as std::invalid_argument,
// which the PUT handler turns into a 400. Members left out become "", 0 or false.
Fault readFault(const json& item)
{
    if (!item.is_object()) {
        throw std::invalid_argument("a fault switch is not an object");
    }
    // "Hits" is missing here although faultJson writes it, so a switch copied from the listing is
    // refused until that member is taken out.
    static const char* const known[] = {"Method",  "Path", "Status",        "ContentType", "Body",
                                        "DelayMs", "Drop", "ExpireSession", "Count",       "Skip"};
    // An unknown name is an error rather than ignored: a misspelt "Staus" would otherwise leave a
    // switch that silently does something else than the test wanted.
    for (const auto& member : item.items()) {
        if (std::find(std::begin(known), std::end(known), member.key()) == std::end(known)) {
            throw std::invalid_argument("unknown member \"" + member.key() + "\"");
        }
    }
    auto text = [&](const char* key) {
        if (!item.contains(key)) {
            return std::string();
        }
        // The type is checked before get because nlohmann reports a wrong type with its own
        // exception class, which the handler's catch of std::invalid_argument would not take.
        if (!item.at(key).is_string()) {
            throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
        }
        return item.at(key).get<std::string>();
    };
    // Both bounds are inclusive and apply only to a member that is present; an absent one yields 0
    // even where low is greater.
    auto whole = [&](const char* key, int low, int high) {
        if (!item.contains(key)) {
            return 0;
        }
        const json& v = item.at(key);
        // The comparison is done in 64 bits, before the narrowing to int below: 4294967297 is
        // refused here instead of being cut to 1. A fraction such as 1.0 is no integer for
        // nlohmann and is refused too.
        if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > high) {
            throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
        }
        return v.get<int>();
    };
    auto flag = [&](const char* key) {
        if (!item.contains(key)) {
            return false;
        }
        if (!item.at(key).is_boolean()) {
            throw std::invalid_argument(std::string("\"") + key + "\" is not true or false");
        }
        return item.at(key).get<bool>();
    };
    Fault fault;
    fault.method = text("Method");
    fault.path = text("Path");
    // A status of 0 can only mean that none was given, since an explicit 0 lies below 100 and is
    // refused.
    fault.status = whole("Status", 100, 599);
    fault.contentType = text("ContentType");
    fault.body = text("Body");
    // The longest delay is 600000 ms, ten minutes.
    fault.delayMs = whole("DelayMs", 0, 600000);
    fault.drop = flag("Drop");
    fault.expireSession = flag("ExpireSession");
    fault.count = whole("Count", 0, 1000000);
    fault.skip = whole("Skip", 0, 1000000);
    // The empty test comes first and also catches a missing "Path", which makes it the one member
    // a switch cannot do without.
    if (fault.path.empty() || fault.path[0] != '/') {
        throw std::invalid_argument("\"Path\" must start with \"/\"");
    }
    // rfind with position 0 tests the prefix only: "/admin/log" is refused, while
    // "/administrators" or "/x/admin/" passes.
    if (fault.path.rfind("/admin/", 0) == 0) {
        throw std::invalid_argument("admin routes cannot be faulted");
    }
    return fault;
}

// ordered_json keeps the members in the order they are assigned here, where plain json would sort
// them by name.
ordered_json faultJson(const Fault& f)
{
    ordered_json j;
    j["Method"] = f.method;
    j["Path"] = f.path;
    j["Status"] = f.status;
    j["ContentType"] = f.contentType;
    j["Body"] = f.body;
    j["DelayMs"] = f.delayMs;
    j["Drop"] = f.drop;
    j["ExpireSession"] = f.expireSession;
    j["Count"] = f.count;
    j["Skip"] = f.skip;
    j["Hits"] = f.hits;
    return j;
}

// Starts as an explicit array so that no switches give [] and not null.
ordered_json faultList(const FaultSwitches& faults)
{
    ordered_json list = ordered_json::array();
    for (const Fault& f : faults.List()) {
        list.push_back(faultJson(f));
    }
    return list;
}

// The query item "after" (an id); false with a 400 reply when it is none.
bool readAfter(const ServiceRequest& request, ServiceReply& reply, int64_t& afterId)
{
    const std::string after = request.QueryItem("after");
    afterId = 0;
    if (after.empty()) {
        return true;
    }
    // Eighteen digits are at most 999999999999999999, which fits int64_t, so stoll below cannot
    // overflow. The price is that a 19-digit id is refused even when it would fit. A sign or a
    // blank fails the digit test.
    if (after.size() > 18 || after.find_first_not_of("0123456789") != std::string::npos) {
        ErrorReply::Json(reply, 400, kErrorInvalidArgument, "\"after\" is not a log id.");
        return false;
    }
    afterId = std::stoll(after);
    return true;
}

} // namespace

// The lambdas capture the ServiceContext itself and not this object, so it is the context that
// must live as long as the router can call them.
void AdminRoutes::Register(Router& router)
{
    ServiceContext& context = m_context;
    router.Add("GET", "/admin/log", Access::Admin, BodyKind::Any,
               [&context](ServiceRequest& request, ServiceReply& reply) {
                   int64_t afterId = 0;
                   if (!readAfter(request, reply, afterId)) {
                       return;
                   }
                   ordered_json entries = ordered_json::array();
                   for (const RequestLogEntry& e : context.store.ReadRequestLog(afterId)) {
                       // Headers go out as [name, value] pairs, which keeps their order and
                       // repeated names. The value must already be an array: on an object,
                       // push_back of a text and a value would add a member instead of a pair.
                       ordered_json headers = ordered_json::array();
                       for (const auto& [name, value] : e.headers) {
                           headers.push_back({name, value});
                       }
                       ordered_json j;
                       j["Id"] = e.id;
                       j["Time"] = FormatUtc(e.time);
                       j["Method"] = e.method;
                       j["Path"] = e.path;
                       j["Query"] = e.query;
                       j["Headers"] = headers;
                       j["Body"] = e.body;
                       j["Status"] = e.status;
                       j["CallerId"] = e.callerId;
                       j["Via"] = e.via;
                       entries.push_back(std::move(j));
                   }
                   reply.SetJson(entries);
               });
    router.Add("DELETE", "/admin/log", Access::Admin, BodyKind::Any,
               [&context](ServiceRequest&, ServiceReply& reply) {
                   context.store.ClearRequestLog();
                   reply.SetJson(ordered_json::object());
               });
    router.Add(
        "GET", "/admin/faults", Access::Admin, BodyKind::Any,
        [&context](ServiceRequest&, ServiceReply& reply) { reply.SetJson(faultList(context.faults)); });
    router.Add("PUT", "/admin/faults", Access::Admin, BodyKind::Json,
               [&context](ServiceRequest& request, ServiceReply& reply) {
                   // Switches are collected here first and added only after the last one has been
                   // read; adding them inside the loop would leave the earlier ones active when a
                   // later one is refused.
                   std::vector<Fault> faults;
                   try {
                       if (request.json->is_array()) {
                           for (const json& item : *request.json) {
                               faults.push_back(readFault(item));
                           }
                       } else {
                           faults.push_back(readFault(*request.json));
                       }
                   } catch (const std::invalid_argument& e) {
                       ErrorReply::Json(reply, 400, kErrorInvalidArgument,
                                        std::string("Fault switch refused: ") + e.what());
                       return;
                   }
                   // New switches join those already set, and the reply lists them all, not just
                   // the new ones. An empty array adds nothing and so just returns the current
                   // list.
                   for (const Fault& f : faults) {
                       context.faults.Add(f);
                   }
                   reply.SetJson(faultList(context.faults));
               });
    router.Add("DELETE", "/admin/faults", Access::Admin, BodyKind::Any,
               [&context](ServiceRequest&, ServiceReply& reply) {
                   context.faults.Clear();
                   // The lock switches are reset here as well, so one request ends both kinds of
                   // disturbance between tests. The lock table is optional in this handler, hence
                   // the null check.
                   if (context.locks) {
                       context.locks->SetGrantLatency(0);
                       context.locks->HoldFirstGrant(0);
                   }
                   reply.SetJson(ordered_json::array());
               });
    // Without a lock table the three values read 0. Both lock handlers capture this lambda by
    // value, because the local one is gone once Register has returned.
    const auto lockSwitches = [](ModelLocks* locks) {
        return json{{"GrantLatencyMs", locks ? locks->GrantLatency() : 0},
                    {"HoldFirstGrantMs", locks ? locks->HoldFirstGrantTimeout() : 0},
                    {"HeldLockId", locks ? locks->HeldLockId() : 0}};
    };
    router.Add("GET", "/admin/locks", Access::Admin, BodyKind::Any,
               [&context, lockSwitches](ServiceRequest&, ServiceReply& reply) {
                   reply.SetJson(lockSwitches(context.locks));
               });
    router.Add("PUT", "/admin/locks", Access::Admin, BodyKind::Json,
               [&context, lockSwitches](ServiceRequest& request, ServiceReply& reply) {
                   const json& body = *request.json;
                   // An hour bounds the latency a test can ask for (lock expiries are at most
                   // that), a minute the hold, which a client's request waits out.
                   const struct
                   {
                       const char* name;
                       int64_t most;
                   } fields[] = {{"GrantLatencyMs", 3600000}, {"HoldFirstGrantMs", 60000}};
                   bool given = false;
                   // Starting from the lock table makes a PUT without one end in the same 400 as a
                   // bad body, so the calls through context.locks below never meet null.
                   bool valid = context.locks && body.is_object();
                   for (const auto& field : fields) {
                       // Once valid is false the remaining fields are skipped, so a later good
                       // member cannot turn it true again. With {"GrantLatencyMs": -1,
                       // "HoldFirstGrantMs": 5} the first pass clears valid, the second finds
                       // nothing, and the request is refused.
                       const auto member = valid ? body.find(field.name) : body.end();
                       if (member == body.end()) {
                           continue;
                       }
                       given = true;
                       valid = member->is_number_integer() && member->get<int64_t>() >= 0 &&
                               member->get<int64_t>() <= field.most;
                   }
                   // The given flag catches {} and bodies holding only other names. An unknown
                   // member next to a known one is ignored, unlike in a fault switch.
                   if (!valid || !given) {
                       ErrorReply::Json(reply, 400, kErrorInvalidArgument,
                                        "The body is {\"GrantLatencyMs\": n} with n from 0 to 3600000, "
                                        "{\"HoldFirstGrantMs\": n} with n from 0 to 60000, or both.");
                       return;
                   }
                   // Both members have passed their checks by now, so a bad hold cannot leave a
                   // new latency behind. A member left out keeps its present setting, and the
                   // limits above fit an int.
                   if (body.contains("GrantLatencyMs")) {
                       context.locks->SetGrantLatency(body.at("GrantLatencyMs").get<int>());
                   }
                   if (body.contains("HoldFirstGrantMs")) {
                       context.locks->HoldFirstGrant(body.at("HoldFirstGrantMs").get<int>());
                   }
                   reply.SetJson(lockSwitches(context.locks));
               });
    router.Add(
        "POST", "/admin/sessions/expire", Access::Admin, BodyKind::Json,
        [&context](ServiceRequest& request, ServiceReply& reply) {
            const json& body = *request.json;
            int64_t userId = 0;
            // The object test must stay in front; an array or a text would otherwise count as a
            // body without "UserId" and expire the sessions of everyone.
            if (!body.is_object() || (body.contains("UserId") && !body.at("UserId").is_number_integer())) {
                ErrorReply::Json(reply, 400, kErrorInvalidArgument, "The body is {} or {\"UserId\": n}.");
                return;
            }
            // Without the member userId stays 0, the value that stands for every user, so
            // {"UserId": 0} has the same effect as {}.
            if (body.contains("UserId")) {
                userId = body.at("UserId").get<int64_t>();
            }
            reply.SetJson({{"Expired", context.store.ExpireSessionsOf(userId)}});
        });
    router.Add("GET", "/admin/emails", Access::Admin, BodyKind::Any,
               [&context](ServiceRequest& request, ServiceReply& reply) {
                   // Works like the log listing: a caller polls by passing the last "Id" it has
                   // seen, and gets [] when nothing newer is there.
                   int64_t afterId = 0;
                   if (!readAfter(request, reply, afterId)) {
                       return;
                   }
                   ordered_json emails = ordered_json::array();
                   for (const EmailRecord& e : context.store.ReadEmails(afterId)) {
                       ordered_json j;
                       j["Id"] = e.id;
                       j["Time"] = FormatUtc(e.time);
                       j["UserId"] = e.userId;
                       j["AccountId"] = e.accountId;
                       j["Sender"] = e.sender;
                       j["Recipient"] = e.recipient;
                       j["Subject"] = e.subject;
                       j["Message"] = e.message;
                       j["AttachmentName"] = e.attachmentName;
                       j["AttachmentContent"] = e.attachmentContent;
                       emails.push_back(std::move(j));
                   }
                   reply.SetJson(emails);
               });
    router.Add("GET", "/admin/notifications", Access::Admin, BodyKind::Any,
               [&context](ServiceRequest& request, ServiceReply& reply) {
                   int64_t afterId = 0;
                   if (!readAfter(request, reply, afterId)) {
                       return;
                   }
                   ordered_json notifications = ordered_json::array();
                   for (const NotificationRecord& n : context.store.ReadNotifications(afterId)) {
                       // A list of name and value pairs becomes an object in nlohmann, so each
                       // record is added as one object and not as nested arrays.
                       notifications.push_back({{"Id", n.id},
                                                {"Time", FormatUtc(n.time)},
                                                {"UserId", n.userId},
                                                {"GroupId", n.groupId},
                                                {"Message", n.message}});
                   }
                   reply.SetJson(notifications);
               });
}

} // namespace nimbra
