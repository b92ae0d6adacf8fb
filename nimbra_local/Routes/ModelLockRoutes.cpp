/*
 * Takes, renews, releases and lists locks on one model, turning the result of a ModelLocks call
 * into JSON or an error reply. Taking and listing pass mayLock, which checks account, model and
 * role in the store; renewing and releasing pass memberOf and leave the question of ownership to
 * ModelLocks. The checking helpers fill the reply themselves and return false on refusal, so a
 * handler has to return at once without touching the reply again. The handlers read the clock
 * themselves and pass the time on to ModelLocks.
 */
#include "nimbra_local/Routes/ModelLockRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace nimbra {

namespace {

// Group 1 is the account and group 2 the model. The 18 digit bound keeps every matching model id
// within an int64_t, whose largest value has 19 digits.
const char* const kLockPath = "/api/account/([0-9a-fA-F]{32})/model/([0-9]{1,18})/lock";
const int kErrorLocked = 0xC00;
// In seconds. The bound is inclusive: a lock that ends exactly this far ahead is accepted.
const int64_t kLongestLock = 3600;

using nlohmann::ordered_json;

// The one shape in which POST, PUT and GET show a lock. An ordered_json keeps the members in the
// order they are set here.
ordered_json lockJson(const ModelLock& lock)
{
    ordered_json j;
    j["LockId"] = lock.lockId;
    j["ModelId"] = lock.modelId;
    j["LockType"] = lock.type;
    j["ExpirationDate"] = FormatUtc(lock.expires, 'T');
    j["LoginName"] = lock.loginName;
    return j;
}

// A member's request on a lock they hold: the account's membership suffices, since taking the lock
// checked the model and the role. Renewals and the release still work once the holder has deleted
// the model; false with the reply set when the caller may not.
bool memberOf(Store& store, const ServiceRequest& request, ServiceReply& reply)
{
    // Reads request.caller without a test, so this may serve only routes that have an identified
    // caller.
    if (!store.IsAccountMember(request.captures[1], request.caller->userId)) {
        ErrorReply::Json(reply, 403, kErrorNoPermission, "You are not a member of this account.");
        return false;
    }
    return true;
}

// The model of the path, in the path's account, where the caller holds at least the role; false
// with the reply set (404 for a model the account does not hold, 403 for a missing right).
bool mayLock(Store& store, const ServiceRequest& request, ServiceReply& reply, Role need)
{
    // AccountScope reports a refusal by throwing ApiError. It is turned into a reply here so that
    // the handlers can keep to the bool convention; other exceptions pass through.
    try {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const ModelRecord model = scope.Model(PathId(request.captures[2]));
        // The role is judged in the model's own group, so the model has to be found first. That is
        // why an unknown model is answered before a missing right.
        scope.Require(scope.Group(model.groupId), need);
        return true;
    } catch (const ApiError& e) {
        ErrorReply::Json(reply, e.Status(), e.Code(), e.what());
        return false;
    }
}

// The body's "ExpirationDate"; false with a 400 reply when missing, unreadable or out of range.
bool readExpiry(const ServiceRequest& request, ServiceReply& reply, int64_t now, int64_t& expires)
{
    const nlohmann::json& body = *request.json;
    const auto member = body.is_object() ? body.find("ExpirationDate") : body.end();
    // The string test must come before get, which throws on another JSON type. A missing member, a
    // member of another type and an unreadable date all end as nullopt and share one 400 reply.
    const std::optional<int64_t> parsed =
        member != body.end() && member->is_string() ? ParseUtc(member->get<std::string>()) : std::nullopt;
    if (!parsed) {
        ErrorReply::Json(reply, 400, kErrorInvalidArgument, "The body needs an \"ExpirationDate\".");
        return false;
    }
    // With now at 1000 the accepted range is 1001 to 4600: 1000 has already expired, and 4601 is
    // one second over the hour.
    if (*parsed <= now || *parsed > now + kLongestLock) {
        ErrorReply::Json(reply, 400, kErrorInvalidArgument,
                         "The expiration date must lie ahead, at most an hour: " + FormatUtc(*parsed, 'T'));
        return false;
    }
    // The out parameter is written only on success; after a false the caller's value is unchanged.
    expires = *parsed;
    return true;
}

// Turns an id from the path into a number, or -1 when it is empty or longer than 18 digits. The
// length test keeps std::stoll from overflowing, which it would report by throwing.
int64_t number(const std::string& digits)
{
    return digits.empty() || digits.size() > 18 ? -1 : std::stoll(digits);
}

// Call this only with a failed result: whatever is not NotOwner comes out as a 404, and Ok would
// too.
void refuse(ServiceReply& reply, ModelLocks::Result result)
{
    if (result == ModelLocks::Result::NotOwner) {
        ErrorReply::Json(reply, 403, kErrorNoPermission, "The lock belongs to another user.");
    } else {
        ErrorReply::Json(reply, 404, kErrorNotFound, "The lock does not exist or has expired.");
    }
}

} // namespace

// The handlers capture references to the context's store and locks, not this object, so both have
// to live as long as the router uses the handlers.
void ModelLockRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ModelLocks& locks = *m_context.locks;
    const std::string lockPath = kLockPath;
    // The last group also matches an empty text, so a path that ends in "/lock/" arrives here with
    // an empty lock id.
    const std::string onePath = lockPath + "/([^/]*)";

    router.Add("POST", lockPath, Access::Caller, BodyKind::Json,
               [&store, &locks](ServiceRequest& request, ServiceReply& reply) {
                   // Read once, so that the expiry check and Acquire judge the lock against the
                   // same moment.
                   const int64_t now = NowSeconds();
                   ModelLock lock;
                   if (!readExpiry(request, reply, now, lock.expires)) {
                       return;
                   }
                   const nlohmann::json& body = *request.json;
                   const auto type = body.find("LockType");
                   // A missing or non-string type becomes "", which the next test refuses together
                   // with unknown letters.
                   lock.type = type != body.end() && type->is_string() ? type->get<std::string>() : "";
                   if (lock.type != "R" && lock.type != "W") {
                       ErrorReply::Json(reply, 400, kErrorInvalidArgument, "\"LockType\" is \"R\" or \"W\".");
                       return;
                   }
                   // Readers read; writing a model takes an author.
                   if (!mayLock(store, request, reply, lock.type == "W" ? Role::Author : Role::Reader)) {
                       return;
                   }
                   // Account and model come from the path and the holder from the caller. A
                   // "ModelId" in the body is not read, so it cannot direct the lock to another
                   // model than the one mayLock checked.
                   lock.accountId = request.captures[1];
                   lock.modelId = number(request.captures[2]);
                   lock.userId = request.caller->userId;
                   lock.loginName = request.caller->loginName;
                   ModelLock blocking;
                   // The lock id is not set here but is used below, so it has to come from
                   // Acquire. When the result is Held, blocking describes the lock in the way and
                   // supplies the name and date of the 409.
                   if (locks.Acquire(lock, now, &blocking) == ModelLocks::Result::Held) {
                       ErrorReply::Json(reply, 409, kErrorLocked,
                                        "The model is locked by " + blocking.loginName + " until " +
                                            FormatUtc(blocking.expires, 'T') + ".");
                       return;
                   }
                   // The lock is already taken at this point. Time spent here and in the sleep
                   // below delays only the reply and counts against the lock's life, since its
                   // expiry is fixed.
                   locks.WaitWhileHeld(lock.lockId);
                   if (const int latency = locks.GrantLatency()) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(latency));
                   }
                   reply.SetJson(lockJson(lock));
               });
    router.Add("PUT", onePath, Access::Caller, BodyKind::Json,
               [&store, &locks](ServiceRequest& request, ServiceReply& reply) {
                   // Membership comes before the body is looked at, so an outsider gets the 403
                   // even when the date is bad as well.
                   if (!memberOf(store, request, reply)) {
                       return;
                   }
                   const int64_t now = NowSeconds();
                   int64_t expires = 0;
                   if (!readExpiry(request, reply, now, expires)) {
                       return;
                   }
                   ModelLock renewed;
                   // The caller's id goes along because Renew decides whether the lock is theirs;
                   // refuse then tells a foreign lock (403) from a missing one (404). The reply is
                   // built from renewed, the lock as Renew hands it back.
                   const ModelLocks::Result result = locks.Renew(
                       request.captures[1], number(request.captures[2]), number(request.captures[3]),
                       request.caller->userId, expires, now, &renewed);
                   if (result != ModelLocks::Result::Ok) {
                       refuse(reply, result);
                       return;
                   }
                   reply.SetJson(lockJson(renewed));
               });
    router.Add("DELETE", onePath, Access::Caller, BodyKind::Any,
               [&store, &locks](ServiceRequest& request, ServiceReply& reply) {
                   if (!memberOf(store, request, reply)) {
                       return;
                   }
                   const ModelLocks::Result result =
                       locks.Release(request.captures[1], number(request.captures[2]),
                                     number(request.captures[3]), request.caller->userId, NowSeconds());
                   if (result != ModelLocks::Result::Ok) {
                       refuse(reply, result);
                       return;
                   }
                   reply.SetJson(ordered_json::object());
               });
    // Serves both GET paths. With live locks 7 and 9, the bare path answers an array of both, and
    // the path ending in 9 answers that one object.
    const auto list = [&store, &locks](ServiceRequest& request, ServiceReply& reply) {
        if (!mayLock(store, request, reply, Role::Reader)) {
            return;
        }
        // The path's groups start at index 1, so only the longer path has an entry 3. Zero stands
        // for no lock asked for.
        const int64_t wanted = request.captures.size() > 3 ? number(request.captures[3]) : 0;
        ordered_json all = ordered_json::array();
        for (const ModelLock& lock :
             locks.List(request.captures[1], number(request.captures[2]), NowSeconds())) {
            if (wanted <= 0 || lock.lockId == wanted) {
                all.push_back(lockJson(lock));
            }
        }
        // Finding nothing is an error only when a certain lock was asked for; a model without
        // locks answers an empty array.
        if (wanted > 0 && all.empty()) {
            refuse(reply, ModelLocks::Result::Missing);
            return;
        }
        reply.SetJson(wanted > 0 ? all.at(0) : all);
    };
    router.Add("GET", lockPath, Access::Caller, BodyKind::Any, list);
    router.Add("GET", onePath, Access::Caller, BodyKind::Any, list);
}

} // namespace nimbra
