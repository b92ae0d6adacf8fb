/*
 * Gives account groups a notification id, checks whether the caller belongs to the group behind
 * such an id, and logs notifications sent to a group. The id is kept in the group record itself,
 * so the check searches the account's groups for it. All three handlers resolve the account first
 * and report refusals by throwing ApiError.
 */
#include "nimbra_local/Routes/NotificationRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

namespace nimbra {

void NotificationRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    const std::string path = std::string("/api/account/") + kScopePattern + "/notification";

    AddApiRoute(
        router, "PUT", path + "/([0-9]+)/group", [&store](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            // Lives outside the transaction so that the reply can be built after it has ended.
            std::string id;
            store.Transaction([&] {
                // The group is read, checked and written within one transaction, because two calls
                // that both saw an empty id would each make one.
                GroupRecord group = scope.Group(PathId(request.captures[2]));
                scope.Require(group, Role::Publisher);
                if (group.notificationGroupId.empty()) {
                    // For group 42 the id begins with "ng-42-", followed by random hex. An
                    // existing id is kept, so repeating the call gives the same answer.
                    group.notificationGroupId = "ng-" + std::to_string(group.groupId) + "-" + RandomHex(6);
                    group.modifiedAt = NowSeconds();
                    group.modifiedBy = scope.Login();
                    store.PutGroup(group);
                }
                id = group.notificationGroupId;
            });
            reply.SetJson({{"ErrorCode", 0}, {"Message", id}});
        });

    AddApiRoute(router, "POST", path + "/([^/]*)/group",
                [&store](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    const std::string& id = request.captures[2];
                    for (const GroupRecord& group : store.ListGroups(scope.AccountId())) {
                        // A group without a notification group has an empty id, and the path can
                        // deliver an empty one too. Without this test the two would match.
                        if (id.empty() || group.notificationGroupId != id) {
                            continue;
                        }
                        // Uses RoleIn rather than Require, since a caller who is not in the group
                        // must get the code for not having joined, not the general one.
                        if (!Covers(scope.RoleIn(group), Role::Reader)) {
                            throw ApiError(403, kErrorNotificationNotJoined,
                                           "You have not joined the notification group of \"" +
                                               group.groupName + "\" yet.");
                        }
                        reply.SetJson({{"ErrorCode", 0}, {"Message", id}});
                        return;
                    }
                    // Only groups of the resolved account were searched, so an id that belongs to
                    // another account also ends here.
                    throw ApiError::NotFound(kErrorNotificationGroupMissing,
                                             "The notification group does not exist.");
                });

    AddApiRoute(router, "POST", path, [&store](ServiceRequest& request, ServiceReply& reply) {
        const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
        const nlohmann::json body = JsonBody(request);
        RequireObject(body, "The notification");
        const GroupRecord group = scope.Group(IntMember(body, "GroupId"));
        // The role is checked before the message, so a caller outside the group is refused for
        // that even when the text is missing too.
        scope.Require(group, Role::Reader);
        NotificationRecord notification;
        notification.message = TextMember(body, "Message");
        if (notification.message.empty()) {
            throw ApiError(400, kErrorMissingInput, "The notification has no message.");
        }
        // Time and sender come from the service and the resolved caller; the body supplies only
        // the text and the group.
        notification.time = NowSeconds();
        notification.userId = scope.UserId();
        notification.groupId = group.groupId;
        store.AppendNotification(notification);
        reply.SetJson({{"ErrorCode", 0}, {"Message", "The notification was sent."}});
    });
}

} // namespace nimbra
